#include "production/SerialNumbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr uint64_t kLimit = 0x100000000ULL; // numbers are 32-bit

// The one conversion of an ASCII pattern, rewritten to take an unsigned long
// long; empty when the pattern has none, or more than one, or another kind.
bool PatternForLongLong(const std::string& pattern, std::string& result)
{
    result.clear();
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] != '%')
        {
            result += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%')
        {
            result += "%%";
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && std::strchr("-+ #0", pattern[j]))
            ++j;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
            ++j;
        if (j >= pattern.size() || !std::strchr("diuxXo", pattern[j]) || j - i > 6)
            return false;
        const char kind = pattern[j] == 'd' || pattern[j] == 'i' ? 'u' : pattern[j];
        result += pattern.substr(i, j - i) + "ll" + kind;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}
}

bool SerialFormat::Parse(const std::string& text, SerialFormat& format, std::string& error)
{
    static const struct
    {
        const char* name;
        Kind kind;
    } kBinary[] = {{"u16le", Kind::U16LE}, {"u32le", Kind::U32LE}, {"u16be", Kind::U16BE}, {"u32be", Kind::U32BE}};
    for (const auto& b : kBinary)
        if (text == b.name)
        {
            format = SerialFormat{b.kind, ""};
            return true;
        }
    const std::string prefix = "ascii:";
    std::string converted;
    if (text.compare(0, prefix.size(), prefix) == 0 && PatternForLongLong(text.substr(prefix.size()), converted))
    {
        format = SerialFormat{Kind::Ascii, text.substr(prefix.size())};
        return true;
    }
    error = "serial format \"" + text +
            "\" is none of u16le, u32le, u16be, u32be, ascii:PATTERN (one conversion such as %06u)";
    return false;
}

std::string SerialFormat::Text(uint32_t number) const
{
    if (kind != Kind::Ascii)
        return std::to_string(number);
    std::string converted;
    PatternForLongLong(pattern, converted);
    char text[256];
    std::snprintf(text, sizeof text, converted.c_str(), static_cast<unsigned long long>(number));
    return text;
}

bool SerialFormat::Encode(uint32_t number, std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    const bool wide = kind == Kind::U32LE || kind == Kind::U32BE;
    switch (kind)
    {
    case Kind::Ascii:
    {
        const std::string text = Text(number);
        bytes.assign(text.begin(), text.end());
        return true;
    }
    case Kind::U16LE:
    case Kind::U16BE:
        if (number > 0xFFFF)
            return false;
        [[fallthrough]];
    case Kind::U32LE:
    case Kind::U32BE:
        for (int i = 0; i < (wide ? 4 : 2); ++i)
            bytes.push_back(static_cast<uint8_t>(number >> (8 * i)));
        if (kind == Kind::U16BE || kind == Kind::U32BE)
            std::reverse(bytes.begin(), bytes.end());
        return true;
    }
    return false;
}

bool SerialNumbers::Open(const std::string& file, uint32_t start, uint32_t step, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = file;
    m_step = step ? step : 1;
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f)
    {
        if (errno != ENOENT)
        {
            error = file + ": " + std::strerror(errno);
            return false;
        }
        m_next = start;
        return Store(m_next, error);
    }
    char line[64] = "";
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = read ? std::strtoull(line, &end, 10) : 0;
    // A damaged file is not taken for zero: that could give numbers twice.
    if (!read || end == line || (*end != '\n' && *end != '\0') || errno || value > kLimit || line[0] == '-')
    {
        error = file + ": not a serial number file (one decimal number expected)";
        return false;
    }
    m_next = value;
    return true;
}

bool SerialNumbers::Take(uint32_t& number, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_next >= kLimit)
    {
        error = "no serial numbers left";
        return false;
    }
    // Stored before it is handed out: a number is never given twice.
    if (!Store(m_next + m_step, error))
        return false;
    number = static_cast<uint32_t>(m_next);
    m_next += m_step;
    return true;
}

uint32_t SerialNumbers::Next() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_next);
}

bool SerialNumbers::Store(uint64_t next, std::string& error)
{
    const std::string temporary = m_file + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string text = std::to_string(next) + "\n";
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fd >= 0 && ::fsync(fd) == 0 && ok;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), m_file.c_str()) == 0;
    if (!ok)
    {
        error = m_file + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
    }
    return ok;
}
