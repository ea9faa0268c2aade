#include "hex/HexSaver.h"

#include <string>

#include <wx/filename.h>
#include <wx/file.h>

#include "hex/HexWriter.h"

bool SaveHexFile(const wxString& path, const uint8_t* image, uint32_t size)
{
    std::string text;
    WriteHexRecords(image, size, text);

    wxTempFile file;
    if (!file.Open(path))
        return false;
    if (!file.Write(text.data(), text.size()))
    {
        file.Discard();
        return false;
    }
    return file.Commit();
}

namespace
{
bool HasThreeCharacterExtension(const wxString& name)
{
    if (name.length() < 4 || name[name.length() - 4] != '.')
        return false;
    for (size_t i = name.length() - 3; i < name.length(); ++i)
    {
        const wxUniChar c = name[i];
        if (c == '.' || wxFileName::IsPathSeparator(c) || wxIsspace(c))
            return false;
    }
    return true;
}
}

HexSaveNames MakeHexSaveNames(const wxString& chosen)
{
    const wxString stem = HasThreeCharacterExtension(chosen) ? chosen.Left(chosen.length() - 3)
                                                              : chosen + ".";
    return {stem + "hex", stem + "eep"};
}
