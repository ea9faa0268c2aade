#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends an image as Motorola S-records to `out`: an S0 header, one data
// record per 16-byte block that is not all 0xFF (S1 while every address fits
// 16 bits, S2 for 24 bits, S3 beyond), the count record S5 and the matching
// end record (S9, S8 or S7). Digits are upper case, lines end with LF.
void WriteSRecords(const uint8_t* image, size_t length, std::string& out);
