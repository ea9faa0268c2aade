#include "hex/InputFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/log.h>

wxString InputFileProblem(const BoundedRead& read)
{
    switch (read.status)
    {
    case BoundedReadStatus::Read:
        return wxString();
    case BoundedReadStatus::CannotOpen:
    case BoundedReadStatus::ReadFailed:
        return wxSysErrorMsgStr(read.error);
    case BoundedReadStatus::NotRegular:
        return _("not a regular file (a folder, device, pipe or socket)");
    case BoundedReadStatus::TooLarge:
        break;
    }
    return wxString::Format(_("larger than %d MiB, more than a program for any chip"),
                            static_cast<int>(kMaxMemoryFileBytes / (1024 * 1024)));
}

wxString InputFileProblem(const wxString& path, bool* missing)
{
    if (missing)
        *missing = false;
    // Without O_NONBLOCK, opening a pipe waits for a writer that never comes.
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    BoundedRead check;
    if (fd < 0)
    {
        if ((errno == ENOENT || errno == ENOTDIR) && missing)
        {
            *missing = true;
            return wxString();
        }
        check.error = errno;
        return InputFileProblem(check);
    }
    struct stat info;
    if (fstat(fd, &info) != 0)
    {
        check.status = BoundedReadStatus::ReadFailed;
        check.error = errno;
    }
    else if (!S_ISREG(info.st_mode))
        check.status = BoundedReadStatus::NotRegular;
    else if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > kMaxMemoryFileBytes)
        check.status = BoundedReadStatus::TooLarge;
    else
        check.status = BoundedReadStatus::Read;
    close(fd);
    return InputFileProblem(check);
}
