#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

// Reads a whole data file into memory, but only a regular file (after links)
// of at most `maxBytes`: a pipe, device or folder in its place is refused
// without waiting on it, and an oversized file without reading it.
enum class BoundedReadStatus
{
    Read,
    // Absent or not allowed: `error` holds the system's errno.
    CannotOpen,
    NotRegular,
    TooLarge,
    // Opened, but a read failed: `error` holds the system's errno.
    ReadFailed,
};

struct BoundedRead
{
    BoundedReadStatus status = BoundedReadStatus::CannotOpen;
    std::string bytes;
    int error = 0;
};

BoundedRead ReadBoundedFile(const wxString& path, size_t maxBytes);
