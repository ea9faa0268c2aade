#pragma once

#include <cstdint>

#include <wx/string.h>

// Writes image[0 .. size-1] to `path` as Intel HEX. The text goes to a
// temporary file beside the target, which is renamed into place only when
// complete, so a failed save leaves an existing file as it was.
bool SaveHexFile(const wxString& path, const uint8_t* image, uint32_t size);

// The two file names a save writes for one chosen name.
struct HexSaveNames
{
    wxString flash;  // ends in "hex"
    wxString eeprom; // ends in "eep"
};

// A chosen name with a three-character extension after a dot ("fw.hex",
// "fw.txt") gets that extension replaced; any other name keeps all its
// characters and gets ".hex" / ".eep" appended.
HexSaveNames MakeHexSaveNames(const wxString& chosen);
