#include "hex/HexSaver.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/file.h>

#include "hex/HexWriter.h"

namespace
{
// A replaced file keeps its permissions; a new one gets the usual ones.
mode_t ModeForSavedFile(const wxString& path)
{
    struct stat existing;
    if (stat(path.fn_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
}

bool SaveHexFile(const wxString& path, const uint8_t* image, uint32_t size)
{
    std::string text;
    WriteHexRecords(image, size, text);

    // The new contents go to a file beside the old one, reach the disk, and
    // then replace it in one rename: the old file stays whole until then.
    wxFile file;
    const wxString temp = wxFileName::CreateTempFileName(path, &file);
    if (temp.empty())
        return false;
    bool written = file.Write(text.data(), text.size()) == text.size() && file.Flush() &&
                   fsync(file.fd()) == 0;
    written = file.Close() && written;
    if (written)
        written = chmod(temp.fn_str(), ModeForSavedFile(path)) == 0 &&
                  std::rename(temp.fn_str(), path.fn_str()) == 0;
    if (!written)
        wxRemoveFile(temp);
    return written;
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
