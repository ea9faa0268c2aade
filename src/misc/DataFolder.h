#pragma once

#include <wx/string.h>

// The program reads its data (chips.xml, pictures, catalogs, pages) relative
// to the working folder. The data folder is the working folder when it has
// Data/chips.xml; otherwise the installed data folder (given relative to
// the executable's folder), otherwise the fallback (the source tree's data
// for a program run from the build tree). Empty when none of them has it.
wxString FindDataFolder(const wxString& installedFromExecutable, const wxString& fallback);

// The same search from an explicit start: the working folder and the
// executable's folder are given rather than asked for.
wxString FindDataFolderFrom(const wxString& workingFolder, const wxString& executableFolder,
                            const wxString& installedFromExecutable, const wxString& fallback);
