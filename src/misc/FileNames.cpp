#include "misc/FileNames.h"

#include <wx/strconv.h>

void KeepFileNameBytes()
{
    // Bytes that are not UTF-8 map to private-use characters and back.
    static wxMBConvUTF8 s_byteKeeping(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &s_byteKeeping;
}

wxString FileNameFromArgument(const std::string& argument)
{
    return wxString(argument.c_str(), *wxConvFileName);
}
