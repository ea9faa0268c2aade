#include "hex/HexWriter.h"

#include <algorithm>

namespace
{
const char kDigits[] = "0123456789ABCDEF";

// Builds one record line; the checksum makes the bytes of the line sum to 0.
class RecordLine
{
public:
    explicit RecordLine(std::string& out) : m_out(out) { m_out += ':'; }

    void Byte(uint8_t value)
    {
        m_out += kDigits[value >> 4];
        m_out += kDigits[value & 0x0F];
        m_sum += value;
    }

    void Finish()
    {
        Byte(static_cast<uint8_t>(-m_sum));
        m_out += "\r\n";
    }

private:
    std::string& m_out;
    unsigned m_sum = 0;
};

void WriteRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, size_t count)
{
    RecordLine line(out);
    line.Byte(static_cast<uint8_t>(count));
    line.Byte(static_cast<uint8_t>(address >> 8));
    line.Byte(static_cast<uint8_t>(address));
    line.Byte(type);
    for (size_t i = 0; i < count; ++i)
        line.Byte(data[i]);
    line.Finish();
}

bool IsBlank(const uint8_t* data, size_t count)
{
    return std::all_of(data, data + count, [](uint8_t b) { return b == 0xFF; });
}
}

void WriteHexRecords(const uint8_t* image, size_t length, std::string& out)
{
    const size_t kBlock = 16;
    out.reserve(out.size() + length / kBlock * 45 + 16);
    size_t segment = 0;
    for (size_t a = 0; a < length; a += kBlock)
    {
        // Chip memories are whole blocks; a shorter tail still gets written.
        const size_t count = std::min(kBlock, length - a);
        if (IsBlank(image + a, count))
            continue;
        if (a >> 16 != segment)
        {
            segment = a >> 16;
            const uint8_t upper[2] = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)};
            WriteRecord(out, 0x04, 0, upper, 2);
        }
        WriteRecord(out, 0x00, static_cast<uint16_t>(a), image + a, count);
    }
    out += ":00000001FF\r\n";
}
