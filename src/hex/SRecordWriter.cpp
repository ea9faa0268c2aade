#include "hex/SRecordWriter.h"

#include <algorithm>

namespace
{
const char kDigits[] = "0123456789ABCDEF";

void Record(std::string& out, char type, uint32_t address, int addressBytes, const uint8_t* data, size_t count)
{
    out += 'S';
    out += type;
    unsigned sum = 0;
    const auto byte = [&](uint8_t value) {
        out += kDigits[value >> 4];
        out += kDigits[value & 0x0F];
        sum += value;
    };
    byte(static_cast<uint8_t>(count + addressBytes + 1));
    for (int shift = (addressBytes - 1) * 8; shift >= 0; shift -= 8)
        byte(static_cast<uint8_t>(address >> shift));
    for (size_t i = 0; i < count; ++i)
        byte(data[i]);
    byte(static_cast<uint8_t>(~sum));
    out += '\n';
}
}

void WriteSRecords(const uint8_t* image, size_t length, std::string& out)
{
    const int addressBytes = length <= 0x10000 ? 2 : length <= 0x1000000 ? 3 : 4;
    const char dataType = static_cast<char>('0' + addressBytes - 1);
    const char endType = static_cast<char>('0' + 11 - addressBytes);
    Record(out, '0', 0, 2, nullptr, 0);
    unsigned records = 0;
    for (size_t block = 0; block < length; block += 16)
    {
        const size_t count = std::min<size_t>(16, length - block);
        if (std::all_of(image + block, image + block + count, [](uint8_t b) { return b == 0xFF; }))
            continue;
        Record(out, dataType, static_cast<uint32_t>(block), addressBytes, image + block, count);
        ++records;
    }
    if (records <= 0xFFFF)
        Record(out, '5', records, 2, nullptr, 0);
    Record(out, endType, 0, addressBytes, nullptr, 0);
}
