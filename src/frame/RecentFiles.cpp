#include "frame/RecentFiles.h"

wxString StoredRecentFileEntry(const wxString& stored, const wxString& none)
{
    return wxString(stored).Trim(true).Trim(false).empty() ? none : stored;
}

void MoveRecentFileToTop(RecentFileList& list, int index)
{
    if (index <= 0 || index >= kRecentFileCount)
        return;
    const wxString moved = list[index];
    for (int i = index; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = moved;
}

void AddRecentFileEntry(RecentFileList& list, const wxString& path)
{
    int index = kRecentFileCount - 1;
    for (int i = 0; i < kRecentFileCount; ++i)
    {
        if (list[i] == path)
        {
            index = i;
            break;
        }
    }
    list[index] = path;
    MoveRecentFileToTop(list, index);
}
