#pragma once

#include <wx/string.h>

class wxConfigBase;

// The kinds of file whose dialogs remember their own last folder.
enum class FileKind
{
    Flash,
    EEPROM,
};

// The folder a file dialog for `kind` starts in: the folder last used for
// that kind when it still exists, otherwise `home`; never `dataFolder` (the
// program's working directory, where no user file belongs).
wxString StartFolder(wxConfigBase& store, FileKind kind, const wxString& home, const wxString& dataFolder);

// Remembers the folder of a file chosen for `kind`.
void RememberFolder(wxConfigBase& store, FileKind kind, const wxString& chosenPath);

// The file dialog's filter preselected for `kind`: EEPROM dialogs show the
// .eep files first.
int FilterIndexFor(FileKind kind);
