#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The program reads its data (chips.xml, layouts, pictures, catalogs, pages)
// from one data folder, the folder with Data/chips.xml. An installed program
// reads the data installed with it; a folder the user names (--data DIR)
// takes its place, and a program run from its build tree reads the source
// tree's data. The current folder never counts by itself: data files there
// could turn the fuse guard off.
enum class DataOrigin
{
    Installed,
    Named,
    BuildTree,
};

struct DataFolder
{
    wxString path; // absolute, normalised
    DataOrigin origin = DataOrigin::Installed;
};

// The file beside a build tree's top folder that names the source tree's
// data folder (its first line); the build writes it.
extern const char* const kBuildTreeDataFile;

// Finds the data folder. `named` is the folder the user gave (empty: none),
// relative to the working folder; `installedFromExecutable` is the installed
// data folder relative to the executable's folder. A named folder is taken or
// refused, never passed over; without one the installed folder is taken, else
// the build tree's data, looked up from the executable's folder and the two
// above it. False with a one-line reason when there is none.
bool FindDataFolder(const wxString& named, const wxString& installedFromExecutable, DataFolder& found,
                    wxString& error);

// The same search from an explicit executable folder.
bool FindDataFolderFrom(const wxString& named, const wxString& executableFolder,
                        const wxString& installedFromExecutable, DataFolder& found, wxString& error);

// What a program says first when its data are not the installed ones
// ("vornix-avr-cli: using the data folder /src/data (the build tree's)");
// empty for the installed data.
wxString DataFolderNote(const wxString& program, const DataFolder& folder);

// The value of "--data DIR" or "--data=DIR" among the arguments (the
// program's name first; "--" ends the options), or empty. False with a
// reason when "--data" has no value or is given twice.
bool DataFolderArgument(const wxArrayString& args, wxString& folder, wxString& error);
