#include "StateLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace usbasp_sim
{

std::unique_ptr<StateLock> StateLock::Take(const std::string& stateFile, long& holder)
{
    holder = 0;
    const std::string path = stateFile + ".lock";
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unique_ptr<StateLock>(new StateLock(-1)); // nowhere to lock: run alone
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) == 0)
        return std::unique_ptr<StateLock>(new StateLock(fd));
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        holder = probe.l_pid;
    close(fd);
    return nullptr;
}

StateLock::~StateLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

}
