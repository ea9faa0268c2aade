#pragma once

#include <memory>
#include <string>

namespace usbasp_sim
{

// One process at a time runs a state file's chip: a lock on PATH.lock, held
// as long as the object lives. The kernel drops it when the process ends.
class StateLock
{
public:
    // Null when another process holds it; holder then names that process.
    static std::unique_ptr<StateLock> Take(const std::string& stateFile, long& holder);
    ~StateLock();

private:
    explicit StateLock(int fd) : m_fd(fd) {}
    int m_fd;
};

}
