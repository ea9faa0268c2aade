#include "misc/DonorsList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/utils.h>

namespace
{
constexpr const char* kDefaultHost = "www.halvane.example";
constexpr int kDefaultPort = 80;
constexpr size_t kChunk = 80;

bool IsAllowedCharacter(char32_t c)
{
    if (c == '\t' || c == '\n' || c == '\r')
        return true;
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // Embeddings, overrides and isolates would turn the names around them.
    const bool bidiControl = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    const bool nonCharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    return !control && !bidiControl && !nonCharacter;
}

// Appends the UTF-16 units as text; false on a lone surrogate or a
// character a list of names never holds.
bool AppendUnits(const std::u16string& units, std::u32string& out)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
        {
            return false;
        }
        if (!IsAllowedCharacter(c))
            return false;
        out += c;
    }
    return true;
}
}

DonorsServer DonorsServerAddress()
{
    DonorsServer server{kDefaultHost, kDefaultPort};
    const char* value = std::getenv("VORNIX_DONORS_SERVER");
    if (!value || !*value)
        return server;
    const std::string text = value;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return server;
    char* end = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || port <= 0 || port > 65535)
        return server;
    return {text.substr(0, colon), static_cast<int>(port)};
}

std::optional<wxString> DecodeDonorsList(const std::string& body)
{
    // The pieces of 80 bytes only matter for where the text ends: a full
    // piece is 40 characters, the last one is cut after its last whole
    // character, so an odd byte at the very end is dropped.
    std::u16string units;
    for (size_t start = 0; start < body.size(); start += kChunk)
    {
        const size_t piece = std::min(kChunk, body.size() - start);
        for (size_t i = 0; i + 1 < piece; i += 2)
        {
            const auto low = static_cast<unsigned char>(body[start + i]);
            const auto high = static_cast<unsigned char>(body[start + i + 1]);
            units += static_cast<char16_t>(low | (high << 8));
        }
    }
    if (!units.empty() && units[0] == 0xFEFF)
        units.erase(0, 1);
    std::u32string text;
    if (units.empty() || !AppendUnits(units, text))
        return std::nullopt;
    // Plain 8-bit text (a page, a list saved in the wrong encoding) pairs
    // its line-end bytes with letters: the bytes hold line ends, the
    // characters none. Shown, it would be a row of unrelated signs.
    // A page without line ends decodes into a row of CJK signs: a list has
    // one name per line, so a text without a line end is none.
    if (text.find_first_of(U"\r\n") == std::u32string::npos)
        return std::nullopt;
    // Line ends as this platform writes them: CR LF and a lone CR become LF.
    wxString decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            decoded += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        decoded += wxUniChar(static_cast<wxUint32>(text[i]));
    }
    return decoded;
}

wxString DonorsCachePath()
{
    wxString base;
    if (!wxGetEnv("XDG_CACHE_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxGetHomeDir() + "/.cache";
    return base + "/vornix-avr/donons.txt";
}

bool SaveDonorsCache(const wxString& text)
{
    const wxFileName target(DonorsCachePath());
    if (!wxFileName::Mkdir(target.GetPath(), 0700, wxPATH_MKDIR_FULL))
        return false;
    const wxCharBuffer utf8 = text.utf8_str();
    std::string tempPath = (target.GetFullPath() + ".XXXXXX").utf8_string();
    const int fd = mkstemp(tempPath.data());
    if (fd < 0)
        return false;
    const char* data = utf8.data();
    size_t left = utf8.length();
    bool written = true;
    while (left > 0)
    {
        const ssize_t n = write(fd, data, left);
        if (n <= 0)
        {
            written = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    written = written && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || std::rename(tempPath.c_str(), target.GetFullPath().fn_str()) != 0)
    {
        unlink(tempPath.c_str());
        return false;
    }
    return true;
}

std::optional<wxString> LoadDonorsCache()
{
    std::ifstream file(DonorsCachePath().fn_str(), std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return std::nullopt;
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // An invalid file converts to nothing.
    if (text.empty())
        return std::nullopt;
    return text;
}
