#include "frame/MemoryText.h"

#include <wx/strconv.h>

wxString FlashWordText(const uint8_t* bytes)
{
    return wxString::Format("%04X", static_cast<unsigned>(bytes[0] | (bytes[1] << 8)));
}

wxString EEPROMRowText(const uint8_t* bytes)
{
    static wxCSConv codePage(wxFONTENCODING_CP1252);
    wxString text;
    for (int i = 0; i < 8; ++i)
    {
        if (bytes[i] < 0x80)
        {
            text += wxUniChar(bytes[i]);
            continue;
        }
        const char c = static_cast<char>(bytes[i]);
        const wxString mapped(&c, codePage, 1);
        // Bytes the code page leaves undefined keep a place in the row.
        text += mapped.length() == 1 ? mapped : wxString(wxUniChar(0xFFFD));
    }
    return text;
}
