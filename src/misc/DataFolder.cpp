#include "misc/DataFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace
{
// The folder in normal absolute form when it holds Data/chips.xml.
bool HasChipDatabase(const wxString& folder, wxString& normalised)
{
    if (folder.empty())
        return false;
    wxFileName dir = wxFileName::DirName(folder);
    dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    wxFileName chips(dir.GetPath(), "chips.xml");
    chips.AppendDir("Data");
    if (!chips.FileExists())
        return false;
    normalised = dir.GetPath();
    return true;
}
}

wxString FindDataFolderFrom(const wxString& workingFolder, const wxString& executableFolder,
                            const wxString& installedFromExecutable, const wxString& fallback)
{
    wxString found;
    if (HasChipDatabase(workingFolder, found))
        return found;
    if (!installedFromExecutable.empty() &&
        HasChipDatabase(executableFolder + wxFILE_SEP_PATH + installedFromExecutable, found))
        return found;
    if (HasChipDatabase(fallback, found))
        return found;
    return wxString();
}

wxString FindDataFolder(const wxString& installedFromExecutable, const wxString& fallback)
{
    const wxString exeDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    return FindDataFolderFrom(wxGetCwd(), exeDir, installedFromExecutable, fallback);
}
