#pragma once

#include <cstdint>

#include <wx/string.h>

// Text of a flash grid cell: the little-endian word at `bytes` as "%04X",
// so the byte at the odd address is printed first.
wxString FlashWordText(const uint8_t* bytes);

// Text column of an EEPROM grid row: eight bytes as eight characters; bytes
// from 0x80 up go through the 8-bit Windows Western code page.
wxString EEPROMRowText(const uint8_t* bytes);
