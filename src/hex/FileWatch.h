#pragma once

#include <ctime>

#include <wx/string.h>

// Modification time of a file in seconds, or 0 when it cannot be read.
time_t FileModificationTime(const wxString& path);

// What the file-watch timer does after one look at the watched file.
enum class FileWatchStep
{
    Stop,     // no file name, or its time cannot be read: watching ends
    Continue, // unchanged, or missing for now: look again later
    Changed,  // modified since the recorded time
};

// One check of the watched flash file against the time recorded when it was
// last loaded (or a reload was declined). A deleted file is waited for
// silently; when it comes back with a new time it counts as changed.
// `currentTime` receives the file's time when the step is Changed.
FileWatchStep CheckWatchedFile(const wxString& path, time_t recordedTime, time_t* currentTime);
