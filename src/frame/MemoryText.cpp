#include "frame/MemoryText.h"

#include <wx/strconv.h>

#include "misc/NumberParse.h"

namespace
{
wxCSConv& CodePage()
{
    static wxCSConv codePage(wxFONTENCODING_CP1252);
    return codePage;
}
}

wxString FlashWordText(const uint8_t* bytes)
{
    return wxString::Format("%04X", static_cast<unsigned>(bytes[0] | (bytes[1] << 8)));
}

wxString EEPROMRowText(const uint8_t* bytes)
{
    wxString text;
    for (int i = 0; i < 8; ++i)
    {
        if (bytes[i] < 0x80)
        {
            text += wxUniChar(bytes[i]);
            continue;
        }
        const char c = static_cast<char>(bytes[i]);
        const wxString mapped(&c, CodePage(), 1);
        text += mapped.length() == 1 ? mapped : wxString(wxUniChar(0xFFFD));
    }
    return text;
}

wxString EEPROMTextShown(const wxString& text)
{
    wxString shown;
    for (const wxUniChar ch : text)
        shown += ch.GetValue() < 0x20 || ch.GetValue() == 0x7F ? wxUniChar('.') : ch;
    return shown;
}

bool EEPROMTextToBytes(const wxString& text, uint8_t bytes[8])
{
    if (text.length() != 8)
        return false;
    for (size_t i = 0; i < 8; ++i)
    {
        const wxUniChar ch = text[i];
        if (ch.GetValue() < 0x80)
        {
            bytes[i] = static_cast<uint8_t>(ch.GetValue());
            continue;
        }
        char out[8] = {};
        const wchar_t in[2] = {static_cast<wchar_t>(ch.GetValue()), 0};
        const size_t length = CodePage().FromWChar(out, sizeof(out), in, 1);
        bytes[i] = length == 1 ? static_cast<uint8_t>(out[0]) : static_cast<uint8_t>('?');
    }
    return true;
}

bool ParseEEPROMByte(const wxString& text, uint8_t* byte)
{
    long value = 0;
    if (!ParseBaseN(text, 16, &value) || static_cast<unsigned long>(value) > 255)
        return false;
    *byte = static_cast<uint8_t>(value);
    return true;
}
