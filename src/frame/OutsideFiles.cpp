#include "frame/OutsideFiles.h"

#include <wx/filename.h>

FileKind OutsideFileKind(const wxString& path)
{
    return wxFileName(path).GetExt().IsSameAs("eep", false) ? FileKind::EEPROM : FileKind::Flash;
}

bool IsDroppableFile(const wxString& path)
{
    const wxString extension = wxFileName(path).GetExt();
    return extension.IsSameAs("hex", false) || extension.IsSameAs("eep", false);
}
