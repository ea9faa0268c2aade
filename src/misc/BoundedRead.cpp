#include "misc/BoundedRead.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};
}

BoundedRead ReadBoundedFileInChunks(const wxString& path, size_t maxBytes,
                                    const std::function<void(const char* data, size_t size)>& chunk)
{
    BoundedRead result;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    const Descriptor file(open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd() < 0)
    {
        result.error = errno;
        return result;
    }
    struct stat info;
    if (fstat(file.fd(), &info) != 0)
    {
        result.status = BoundedReadStatus::ReadFailed;
        result.error = errno;
        return result;
    }
    if (!S_ISREG(info.st_mode))
    {
        result.status = BoundedReadStatus::NotRegular;
        return result;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
    {
        result.status = BoundedReadStatus::TooLarge;
        return result;
    }
    char buffer[kBoundedReadChunk];
    size_t total = 0;
    for (;;)
    {
        const ssize_t n = read(file.fd(), buffer, sizeof(buffer));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            result.status = BoundedReadStatus::ReadFailed;
            result.error = errno;
            return result;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        total += static_cast<size_t>(n);
        if (total > maxBytes)
        {
            result.status = BoundedReadStatus::TooLarge;
            return result;
        }
        chunk(buffer, static_cast<size_t>(n));
    }
    result.status = BoundedReadStatus::Read;
    return result;
}

BoundedRead ReadBoundedFile(const wxString& path, size_t maxBytes)
{
    std::string bytes;
    BoundedRead result = ReadBoundedFileInChunks(
        path, maxBytes, [&bytes](const char* data, size_t size) { bytes.append(data, size); });
    if (result.status == BoundedReadStatus::Read)
        result.bytes = std::move(bytes);
    return result;
}
