#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

// The bytes the terminal sends for a typed text: 7-bit ASCII, every
// character above 127 becomes '_', and the text ends at the first NUL.
std::string ToSevenBitAscii(const wxString& text);

// What Send puts after the text.
enum class LineEnding
{
    None,
    CR,
    LF,
    CRLF,
};
const char* LineEndingBytes(LineEnding ending);

// Turns received bytes into text as they arrive. A character whose bytes are
// split between two chunks waits for the rest; bytes that are not UTF-8 show
// as U+FFFD; NUL bytes are dropped.
class Utf8StreamDecoder
{
public:
    wxString Feed(const uint8_t* bytes, size_t count);

private:
    std::string m_pending; // start of a character still missing bytes
};
