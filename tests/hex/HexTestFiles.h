#pragma once

// Test images shared by the HEX and console front end tests, and the file
// functions they use.

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace hextest
{
using testenv::ReadBytes;
using testenv::ReadFile;
using testenv::WriteBytes;
using testenv::WriteFile;

// An image of `size` bytes, blank (0xFF) except for `length` random bytes
// from each start address; the random bytes include 0xFF now and then.
inline std::vector<uint8_t> SparseImage(size_t size, std::initializer_list<uint32_t> starts, uint32_t length,
                                        uint32_t seed)
{
    std::vector<uint8_t> image(size, 0xFF);
    std::mt19937 random(seed);
    for (uint32_t start : starts)
        for (uint32_t a = start; a < start + length && a < size; ++a)
            image[a] = static_cast<uint8_t>(random());
    return image;
}
}
