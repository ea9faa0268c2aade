#include "settings/ConfigStore.h"

#include <wx/filename.h>
#include <wx/fileconf.h>

#include <sys/stat.h>

std::unique_ptr<wxConfigBase> OpenConfigStore()
{
    // The global file alone would be read-only for the user on this platform,
    // so nothing would ever be saved: the local file is where changes go.
    auto config = std::make_unique<wxFileConfig>("Vornix AVR", "Halvane", wxEmptyString, wxEmptyString,
                                                 wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    // It may hold a production store's password: the user's alone, also a
    // file made readable by all before (a save keeps the file's mode).
    config->SetUmask(0077);
    const wxString local = wxFileConfig::GetLocalFile("Vornix AVR", wxCONFIG_USE_LOCAL_FILE).GetFullPath();
    struct stat status{};
    if (stat(local.fn_str(), &status) == 0 && (status.st_mode & 0077) != 0)
        chmod(local.fn_str(), status.st_mode & 07700);
    return config;
}
