#pragma once

#include <cstdint>

#include <wx/string.h>

// Texts of the memory grids and their conversions back into bytes.

// A flash grid cell: the little-endian word at `bytes` as "%04X", so the
// byte at the odd address is printed first.
wxString FlashWordText(const uint8_t* bytes);

// The text column of an EEPROM grid row: eight bytes as eight characters.
// Bytes below 0x80 are the characters of that code; the others go through
// the 8-bit Windows Western code page (a byte it leaves undefined shows as
// U+FFFD).
wxString EEPROMRowText(const uint8_t* bytes);

// How the text column draws a row's text: control characters (below 0x20,
// and 0x7F) as '.', since the toolkit would end the text at a NUL or break
// the line at a line feed and hide the other bytes of the row. The cell
// itself keeps the characters.
wxString EEPROMTextShown(const wxString& text);

// The other direction: exactly eight characters into eight bytes; a
// character outside the code page becomes '?'. False for any other length,
// with `bytes` left untouched.
bool EEPROMTextToBytes(const wxString& text, uint8_t bytes[8]);

// An edited EEPROM byte cell: a base-16 number (the whole text, as strtol
// reads it, "0x" allowed) whose value taken as unsigned is at most 255.
bool ParseEEPROMByte(const wxString& text, uint8_t* byte);
