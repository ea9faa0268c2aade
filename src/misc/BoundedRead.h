#pragma once

#include <cstddef>
#include <functional>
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

// The same refusals, but the file is handed to `chunk` in pieces of at most
// kBoundedReadChunk bytes as it is read, and `bytes` stays empty. After a
// failed read the pieces handed so far are not the file.
constexpr size_t kBoundedReadChunk = 16 * 1024;
BoundedRead ReadBoundedFileInChunks(const wxString& path, size_t maxBytes,
                                    const std::function<void(const char* data, size_t size)>& chunk);
