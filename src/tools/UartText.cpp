#include "tools/UartText.h"

std::string ToSevenBitAscii(const wxString& text)
{
    std::string bytes;
    for (wxUniChar c : text)
    {
        const wxUint32 code = c.GetValue();
        if (code == 0)
            break;
        bytes += code > 127 ? '_' : static_cast<char>(code);
    }
    return bytes;
}

const char* LineEndingBytes(LineEnding ending)
{
    switch (ending)
    {
    case LineEnding::CR:
        return "\r";
    case LineEnding::LF:
        return "\n";
    case LineEnding::CRLF:
        return "\r\n";
    case LineEnding::None:
        break;
    }
    return "";
}

namespace
{
constexpr wxUint32 kReplacement = 0xFFFD;

// Number of bytes after a lead byte, or -1 when it cannot start a character.
int TrailLength(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

// The range the second byte must lie in, which rules out over-long forms,
// surrogates and code points above U+10FFFF.
bool SecondByteFits(uint8_t lead, uint8_t second)
{
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high;
}
}

wxString Utf8StreamDecoder::Feed(const uint8_t* bytes, size_t count)
{
    std::string input = m_pending;
    input.append(reinterpret_cast<const char*>(bytes), count);
    m_pending.clear();

    wxString text;
    size_t i = 0;
    while (i < input.size())
    {
        const uint8_t lead = static_cast<uint8_t>(input[i]);
        if (lead < 0x80)
        {
            if (lead != 0)
                text += wxUniChar(lead);
            ++i;
            continue;
        }
        const int trail = TrailLength(lead);
        if (trail < 0)
        {
            text += wxUniChar(kReplacement);
            ++i;
            continue;
        }
        // Check the bytes that are there; an invalid one ends the character.
        wxUint32 code = lead & (0x3F >> trail);
        int good = 0;
        while (good < trail && i + 1 + good < input.size())
        {
            const uint8_t next = static_cast<uint8_t>(input[i + 1 + good]);
            const bool fits = good == 0 ? SecondByteFits(lead, next) : (next & 0xC0) == 0x80;
            if (!fits)
                break;
            code = (code << 6) | (next & 0x3F);
            ++good;
        }
        if (good == trail)
        {
            text += wxUniChar(code);
            i += 1 + trail;
        }
        else if (i + 1 + good == input.size())
        {
            m_pending = input.substr(i); // the rest comes with the next chunk
            break;
        }
        else
        {
            text += wxUniChar(kReplacement);
            i += 1 + good;
        }
    }
    return text;
}
