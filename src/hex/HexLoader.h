#pragma once

#include <cstdint>

#include <wx/string.h>

// Result of loading a HEX file (bit values).
enum HexLoadResult : int
{
    HEX_LOAD_OK = 1,        // an end-of-file record was reached
    HEX_LOAD_CORRUPT = 2,   // a bad line, or no end-of-file record
    HEX_LOAD_TOO_LARGE = 4, // a data record reaches beyond the given size
    HEX_LOAD_NOT_FOUND = 8, // the file is missing or cannot be opened
};

// Loads an Intel HEX file into image[0 .. size-1], which is first set to
// 0xFF. Records may come in any order and later ones overwrite earlier ones.
// On a failure the data of the records before the fault stays in the image;
// callers decide whether to blank it. A line with a wrong checksum, a length
// that does not match its byte count or a character that is not a
// hexadecimal digit is corrupt, and its line number is logged.
HexLoadResult LoadHexFile(const wxString& path, uint8_t* image, uint32_t size);
