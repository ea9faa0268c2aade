#include "production/SerialNumbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/strconv.h>
#include <wx/string.h>

#include "misc/BoundedRead.h"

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
    // As long as the pattern makes it: a text cut short would repeat.
    const int length = std::snprintf(nullptr, 0, converted.c_str(), static_cast<unsigned long long>(number));
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), converted.c_str(), static_cast<unsigned long long>(number));
    text.resize(static_cast<size_t>(length));
    return text;
}

uint32_t SerialFormat::Largest() const
{
    return kind == Kind::U16LE || kind == Kind::U16BE ? 0xFFFF : UINT32_MAX;
}

bool SerialFormat::Scan(const std::string& code, uint32_t& number, std::string& error) const
{
    const auto digits = [](const std::string& text, size_t from, size_t to) {
        return to > from && std::all_of(text.begin() + from, text.begin() + to, [](char c) { return c >= '0' && c <= '9'; });
    };
    uint64_t value = 0;
    bool found = false;
    if (digits(code, 0, code.size()) && code.size() <= 10)
    {
        value = std::stoull(code);
        found = true;
    }
    else if (kind == Kind::Ascii)
        // The digit run whose number the pattern writes as the code.
        for (size_t from = 0; from < code.size() && !found; ++from)
            for (size_t to = code.size(); to > from && !found; --to)
                if (digits(code, from, to) && to - from <= 10 && std::stoull(code.substr(from, to - from)) <= UINT32_MAX &&
                    Text(static_cast<uint32_t>(std::stoull(code.substr(from, to - from)))) == code)
                {
                    value = std::stoull(code.substr(from, to - from));
                    found = true;
                }
    if (!found)
    {
        error = "\"" + code + "\" is not a serial number";
        return false;
    }
    if (value > Largest())
    {
        error = "serial number " + std::to_string(value) + " does not fit the format";
        return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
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

SerialNumbers::~SerialNumbers()
{
    Unlock();
}

std::string SerialNumbers::LockFile(const std::string& file)
{
    return file + ".lock";
}

// The lock is on a file of its own: the store is replaced at every number,
// so a lock on the store's inode would be left on the old file and the next
// run would lock the new one. flock() belongs to the open file description,
// not the process, so it also keeps a second holder in the same process out,
// and closing some other descriptor of the file does not drop it.
bool SerialNumbers::Lock(const std::string& file, std::string& error)
{
    const std::string name = LockFile(file);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK)
            error = wxString::Format(_("%s is being used by another production run: let that run end first, or "
                                       "choose another log file."),
                                     wxString::FromUTF8(file))
                        .utf8_string();
        else
            error = name + ": " + std::strerror(cause);
        return false;
    }
    // Never removed: a run that opened it just before it went would hold a
    // lock on a file that the next run, making it anew, does not see.
    m_lock = fd;
    return true;
}

void SerialNumbers::Unlock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

bool SerialNumbers::Open(const std::string& file, uint32_t start, uint32_t step, std::string& error,
                         uint32_t largest)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Unlock();
    // Locked before the number is read, so it is the last holder's last.
    if (!Lock(file, error))
        return false;
    m_file = file;
    m_step = step ? step : 1;
    m_largest = largest;
    if (Load(start, error))
    {
        if (m_next <= m_largest)
            return true;
        error = file + ": the next serial number, " + std::to_string(m_next) + ", is past the largest the format "
                "holds (" + std::to_string(m_largest) + ")";
    }
    Unlock();
    return false;
}

bool SerialNumbers::Load(uint32_t start, std::string& error)
{
    const std::string& file = m_file;
    // A pipe or device in the store's place is refused, not waited on.
    const BoundedRead stored = ReadBoundedFile(wxString(file.c_str(), *wxConvFileName), 64);
    if (stored.status == BoundedReadStatus::CannotOpen && stored.error == ENOENT)
    {
        m_next = start;
        return Store(m_next, error);
    }
    if (stored.status == BoundedReadStatus::CannotOpen || stored.status == BoundedReadStatus::ReadFailed)
    {
        error = file + ": " + std::strerror(stored.error);
        return false;
    }
    if (stored.status == BoundedReadStatus::NotRegular)
    {
        error = file + ": " + std::string(_("not a regular file (a folder, device, pipe or socket)").utf8_str());
        return false;
    }
    char line[65] = "";
    const bool read = stored.status == BoundedReadStatus::Read && !stored.bytes.empty();
    stored.bytes.copy(line, sizeof line - 1);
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
    // A number the format cannot hold would fail its board and be used up.
    if (m_next >= kLimit || m_next > m_largest)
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
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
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
