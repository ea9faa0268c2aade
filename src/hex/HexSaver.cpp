#include "hex/HexSaver.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include "hex/HexWriter.h"

namespace
{
// The file a path finally names: links are followed, relative targets taken
// from the link's folder. The file itself need not exist yet.
std::string FollowLinks(std::string path)
{
    // The system's own limit on links in a row; a longer chain is a loop
    // that the later checks report.
    for (int hops = 0; hops < 40; ++hops)
    {
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0 || static_cast<size_t>(length) >= sizeof target)
            return path;
        std::string next(target, static_cast<size_t>(length));
        const size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return path;
}

// A replaced file keeps its permissions; a new one gets the usual ones.
mode_t ModeForSavedFile(const std::string& path)
{
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return fsync(fd) == 0;
}

wxString SystemReason(int error) { return wxString(std::strerror(error)); }

// The temporary file's name: the file's own name and a unique tail, the
// name cut short where it would pass the folder's limit on name length.
std::string TemporaryName(const std::string& target)
{
    const std::string tail = ".XXXXXX";
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    if (name.size() + tail.size() > static_cast<size_t>(limit))
        name.resize(static_cast<size_t>(limit) > tail.size() ? static_cast<size_t>(limit) - tail.size() : 0);
    return folder + name + tail;
}

// The new contents go to a file beside the old one, reach the disk, and then
// replace it in one rename: the old file stays whole until then, and when
// no such file can be made nothing is written at all. Returns the errno of
// a failure, 0 on success.
int ReplaceThroughTemporary(const std::string& target, const std::string& text, bool& noTemporary)
{
    std::string temp = TemporaryName(target);
    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
    {
        noTemporary = true;
        return errno;
    }
    int error = 0;
    if (!WriteAll(fd, text))
        error = errno ? errno : EIO;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && (chmod(temp.c_str(), ModeForSavedFile(target)) != 0 || std::rename(temp.c_str(), target.c_str()) != 0))
        error = errno;
    if (error)
        unlink(temp.c_str());
    return error;
}
}

bool CanSaveHexFile(const wxString& path, wxString* reason)
{
    const std::string target = FollowLinks(std::string(path.fn_str()));
    struct stat info;
    if (lstat(target.c_str(), &info) != 0)
    {
        if (errno == ENOENT)
            return true;
        if (reason)
            *reason = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        if (reason)
            *reason = S_ISLNK(info.st_mode) ? SystemReason(ELOOP)
                                            : _("not a regular file (a folder, device, pipe or socket); nothing was written to it");
        return false;
    }
    // As an ordinary write would: a file the user may not write is refused.
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (reason)
            *reason = SystemReason(errno);
        return false;
    }
    close(fd);
    return true;
}

bool SaveHexFile(const wxString& path, const uint8_t* image, uint32_t size, wxString* reason)
{
    if (!CanSaveHexFile(path, reason))
        return false;
    std::string text;
    WriteHexRecords(image, size, text);
    return SaveFileContents(path, text, reason);
}

bool SaveFileContents(const wxString& path, const std::string& text, wxString* reason)
{
    if (!CanSaveHexFile(path, reason))
        return false;

    // A link keeps pointing at its file: the file is what gets replaced.
    const std::string target = FollowLinks(std::string(path.fn_str()));
    bool noTemporary = false;
    const int error = ReplaceThroughTemporary(target, text, noTemporary);
    // Never rewritten in place: a write that failed half way would leave
    // neither the old contents nor the new.
    struct stat info;
    if (error && reason)
        *reason = noTemporary && stat(target.c_str(), &info) == 0
                      ? wxString::Format(_("no temporary file can be made beside it (%s); the file was left as it was"),
                                         SystemReason(error))
                      : SystemReason(error);
    return error == 0;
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
