#include "misc/HttpHead.h"

#include <algorithm>
#include <cctype>

namespace
{
constexpr size_t kMaxHead = 16 * 1024;
// Far above the 64 KiB a list may have, far below an overflow.
constexpr size_t kMaxLengthDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(const std::string& a, const char* b)
{
    const std::string other = b;
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}

bool HttpHead::Refuse(std::string reason)
{
    if (m_error.empty())
        m_error = std::move(reason);
    return false;
}

bool HttpHead::Take(const std::string& raw)
{
    if (!m_error.empty())
        return false;
    m_bytes += raw.size();
    if (m_bytes > kMaxHead)
        return Refuse("no complete answer header");
    const std::string line = WithoutLineEnd(raw);
    if (!m_sawStatus)
    {
        m_sawStatus = true;
        return TakeStatusLine(line);
    }
    if (line.empty())
    {
        m_complete = true;
        return true;
    }
    return TakeField(line);
}

bool HttpHead::TakeStatusLine(const std::string& line)
{
    // "HTTP/1.", one digit, a blank, three digits, then the end or a blank
    // and a reason.
    const bool wellFormed = line.size() >= 12 && line.compare(0, 7, "HTTP/1.") == 0 && IsDigit(line[7]) &&
                            line[8] == ' ' && IsDigit(line[9]) && IsDigit(line[10]) && IsDigit(line[11]) &&
                            (line.size() == 12 || line[12] == ' ');
    if (!wellFormed)
        return Refuse("bad status line \"" + line.substr(0, 64) + "\"");
    m_status = std::stoi(line.substr(9, 3));
    if (m_status != 200)
        return Refuse("the server answered with status " + std::to_string(m_status));
    return true;
}

bool HttpHead::TakeField(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return true;
    const std::string name = line.substr(0, colon);
    const std::string value = Trimmed(line.substr(colon + 1));
    if (SameName(name, "Transfer-Encoding") && value != "identity")
        return Refuse("unsupported transfer encoding " + value);
    if (!SameName(name, "Content-Length"))
        return true;
    if (m_length >= 0)
        return Refuse("more than one content length");
    if (value.empty() || value.size() > kMaxLengthDigits || !std::all_of(value.begin(), value.end(), IsDigit))
        return Refuse("bad content length \"" + value.substr(0, 64) + "\"");
    m_length = std::stoll(value);
    return true;
}
