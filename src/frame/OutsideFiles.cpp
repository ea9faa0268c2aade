#include "frame/OutsideFiles.h"

#include <wx/filename.h>

FileKind OutsideFileKind(const wxString& path)
{
    return wxFileName(path).GetExt().IsSameAs("eep", false) ? FileKind::EEPROM : FileKind::Flash;
}

bool IsDroppableFile(const wxString& path)
{
    const wxString extension = wxFileName(path).GetExt().Lower();
    for (const char* taken : {"hex", "eep", "elf", "bin", "srec", "s19", "s28", "s37"})
        if (extension == taken)
            return true;
    return false;
}
