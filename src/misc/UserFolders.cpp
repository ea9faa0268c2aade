#include "misc/UserFolders.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

wxString UserOutputFolder()
{
    // The library gives the home folder when the desktop names no documents
    // folder, or names one that has gone.
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    if (!documents.empty() && wxDirExists(documents) &&
        wxFileName::DirName(documents) != wxFileName::DirName(wxFileName::GetHomeDir()))
        return documents;
    wxString base;
    if (!wxGetEnv("XDG_DATA_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.local/share";
    const wxString folder = base + "/vornix-avr";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    return folder;
}
