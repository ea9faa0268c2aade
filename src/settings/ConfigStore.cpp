#include "settings/ConfigStore.h"

#include <wx/fileconf.h>

std::unique_ptr<wxConfigBase> OpenConfigStore()
{
    // The global file alone would be read-only for the user on this platform,
    // so nothing would ever be saved: the local file is where changes go.
    auto config = std::make_unique<wxFileConfig>("Vornix AVR", "Halvane", wxEmptyString, wxEmptyString,
                                                 wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    // It may hold a production store's password: whoever saves it last, it
    // stays the user's alone.
    config->SetUmask(0077);
    return config;
}
