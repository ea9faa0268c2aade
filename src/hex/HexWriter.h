#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends an image as Intel HEX text to `out`: one data record per 16-byte
// block that is not all 0xFF, an extended linear address record before the
// first block of every further 64 KiB segment, and the end record. Digits are
// upper case and every line ends with CR LF.
void WriteHexRecords(const uint8_t* image, size_t length, std::string& out);
