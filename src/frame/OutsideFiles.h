#pragma once

#include <wx/string.h>

#include "frame/FileFolders.h"

// Files handed to the program from outside: named on its command line or
// dropped onto its main window. An .eep file is an EEPROM file, any other a
// flash file (in any case of the extension).
FileKind OutsideFileKind(const wxString& path);

// Whether a dropped file is taken: HEX (.hex), EEPROM (.eep), ELF (.elf),
// binary (.bin) and S-record (.srec, .s19, .s28, .s37) files.
bool IsDroppableFile(const wxString& path);
