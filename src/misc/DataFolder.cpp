#include "misc/DataFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/textfile.h>

const char* const kBuildTreeDataFile = "VornixBuildTree.txt";

namespace
{
wxString Normalised(const wxString& folder)
{
    wxFileName dir = wxFileName::DirName(folder);
    dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return dir.GetPath();
}

bool HasChipDatabase(const wxString& folder)
{
    if (folder.empty())
        return false;
    wxFileName chips(Normalised(folder), "chips.xml");
    chips.AppendDir("Data");
    return chips.FileExists();
}

// The source tree's data folder named by a build tree at or above the
// executable's folder; empty when there is none.
wxString BuildTreeData(const wxString& executableFolder)
{
    wxFileName dir = wxFileName::DirName(Normalised(executableFolder));
    for (int up = 0; up < 3; ++up)
    {
        const wxFileName marker(dir.GetPath(), kBuildTreeDataFile);
        if (marker.FileExists())
        {
            wxTextFile file;
            if (!file.Open(marker.GetFullPath()) || file.GetLineCount() == 0)
                return wxString();
            const wxString data = file.GetFirstLine();
            return wxIsAbsolutePath(data) ? data : wxString();
        }
        if (dir.GetDirCount() == 0)
            break;
        dir.RemoveLastDir();
    }
    return wxString();
}
}

bool FindDataFolderFrom(const wxString& named, const wxString& executableFolder,
                        const wxString& installedFromExecutable, DataFolder& found, wxString& error)
{
    if (!named.empty())
    {
        if (!HasChipDatabase(named))
        {
            error = "the data folder " + named + " has no Data/chips.xml";
            return false;
        }
        found = DataFolder{Normalised(named), DataOrigin::Named};
        return true;
    }
    const wxString installed =
        installedFromExecutable.empty() ? wxString() : executableFolder + wxFILE_SEP_PATH + installedFromExecutable;
    if (HasChipDatabase(installed))
    {
        found = DataFolder{Normalised(installed), DataOrigin::Installed};
        return true;
    }
    const wxString tree = BuildTreeData(executableFolder);
    if (HasChipDatabase(tree))
    {
        found = DataFolder{Normalised(tree), DataOrigin::BuildTree};
        return true;
    }
    error = "no data folder: " + (installed.empty() ? wxString("none is installed") : Normalised(installed)) +
            " has no Data/chips.xml (name one with --data DIR)";
    return false;
}

bool FindDataFolder(const wxString& named, const wxString& installedFromExecutable, DataFolder& found,
                    wxString& error)
{
    const wxString exeDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    return FindDataFolderFrom(named, exeDir, installedFromExecutable, found, error);
}

wxString DataFolderNote(const wxString& program, const DataFolder& folder)
{
    switch (folder.origin)
    {
    case DataOrigin::Named:
        return program + ": using the data folder " + folder.path + " (--data)";
    case DataOrigin::BuildTree:
        return program + ": using the data folder " + folder.path + " (the build tree's)";
    case DataOrigin::Installed:
        break;
    }
    return wxString();
}

bool DataFolderArgument(const wxArrayString& args, wxString& folder, wxString& error)
{
    folder.clear();
    bool given = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const wxString& arg = args[i];
        if (arg == "--")
            break;
        const bool separate = arg == "--data";
        wxString value;
        if (!separate && !arg.StartsWith("--data=", &value))
            continue;
        if (given)
        {
            error = "--data given twice";
            return false;
        }
        given = true;
        if (separate && i + 1 < args.size())
            value = args[++i];
        if (value.empty())
        {
            error = "--data needs a folder";
            return false;
        }
        folder = value;
    }
    return true;
}
