#include "hex/FileWatch.h"

#include <wx/filefn.h>

time_t FileModificationTime(const wxString& path)
{
    // Asked quietly: a file that vanishes between checks is not an error.
    wxStructStat st;
    if (wxStat(path, &st) != 0)
        return 0;
    return st.st_mtime;
}

FileWatchStep CheckWatchedFile(const wxString& path, time_t recordedTime, time_t* currentTime)
{
    if (path.empty())
        return FileWatchStep::Stop;
    if (!wxFileExists(path))
        return FileWatchStep::Continue;
    const time_t now = FileModificationTime(path);
    if (now == 0)
        return FileWatchStep::Stop;
    if (now == recordedTime)
        return FileWatchStep::Continue;
    if (currentTime)
        *currentTime = now;
    return FileWatchStep::Changed;
}
