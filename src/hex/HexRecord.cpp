#include "hex/HexRecord.h"

#include <algorithm>

#include "hex/HexLog.h"

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int HexToInt(const wxString& text)
{
    if (text.length() >= 6)
    {
        LogHexError("hexrecord", "HexToInt", "\n HexToInt() - Invalid string length\n");
        return 0;
    }

    // A character that is no digit counts as 0 but keeps its place.
    int value = 0;
    for (const wxUniChar c : text)
    {
        const int digit = c.IsAscii() ? HexDigit(static_cast<char>(c.GetValue())) : -1;
        value = value * 16 + std::max(digit, 0);
    }
    return value;
}

bool CHexRecord::ParseRecord(const wxString& line)
{
    if (!line.StartsWith(":"))
    {
        LogHexError("hexrecord", "ParseRecord", "Invalid HEX Record : Func - CHexRecord::ParseRecord");
        return false;
    }

    m_nCount = static_cast<uint8_t>(HexToInt(line.Mid(1, 2)));
    m_nAddress = HexToInt(line.Mid(3, 4));
    m_nType = static_cast<uint8_t>(HexToInt(line.Mid(7, 2)));
    for (unsigned i = 0; i < m_nCount; ++i)
        m_Data[i] = static_cast<uint8_t>(HexToInt(line.Mid(9 + 2 * i, 2)));
    return true;
}

HexLineFault ParseCheckedRecord(const char* line, size_t length, CHexRecord& record)
{
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == ' ' || line[length - 1] == '\t'))
        --length;
    if (length == 0 || line[0] != ':')
        return HexLineFault::NoColon;

    // Count, address, type, data and checksum, two digits per byte.
    uint8_t bytes[5 + 256];
    const size_t digits = length - 1;
    for (size_t i = 0; i < digits; ++i)
        if (HexDigit(line[1 + i]) < 0)
            return HexLineFault::BadCharacter;
    if (digits % 2 != 0 || digits < 10 || digits / 2 > sizeof bytes)
        return HexLineFault::BadLength;

    const size_t count = digits / 2;
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
    {
        bytes[i] = static_cast<uint8_t>(HexDigit(line[1 + 2 * i]) * 16 + HexDigit(line[2 + 2 * i]));
        sum += bytes[i];
    }
    if (bytes[0] + 5u != count)
        return HexLineFault::BadLength;
    // Address records carry exactly their two address bytes and the end
    // record nothing; any other count would place the data that follows
    // somewhere else.
    const uint8_t type = bytes[3];
    if (((type == HEX_REC_EXT_SEGMENT || type == HEX_REC_EXT_LINEAR) && bytes[0] != 2) ||
        (type == HEX_REC_EOF && bytes[0] != 0))
        return HexLineFault::BadLength;
    if ((sum & 0xFF) != 0)
        return HexLineFault::BadChecksum;

    record.m_nCount = bytes[0];
    record.m_nAddress = bytes[1] * 256 + bytes[2];
    record.m_nType = bytes[3];
    std::copy(bytes + 4, bytes + 4 + record.m_nCount, record.m_Data);
    return HexLineFault::None;
}
