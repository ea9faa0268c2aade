#pragma once

// Small file and image functions shared by the HEX and console front end tests.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace hextest
{
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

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
