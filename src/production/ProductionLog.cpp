#include "production/ProductionLog.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/string.h>

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvLine(const BoardRecord& r)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    const std::string fields[] = {r.time, r.programmer, r.signature, r.serial, r.passed ? "PASS" : "FAIL", seconds,
                                  r.reason};
    std::string line;
    for (size_t i = 0; i < std::size(fields); ++i)
        line += (i ? "," : "") + CsvField(fields[i]);
    return line;
}

const char* ProductionLog::Header()
{
    return "time,programmer,signature,serial,result,seconds,reason";
}

ProductionLog::~ProductionLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool ProductionLog::Open(const std::string& file, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_name = file;
    const std::string notRegular =
        file + ": " + std::string(_("not a regular file (a folder, device, pipe or socket)").utf8_str());
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    {
        error = notRegular;
        return false;
    }
    // Without O_NONBLOCK, opening a pipe put there meanwhile would wait for a
    // reader that never comes.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        error = notRegular;
        return false;
    }
    m_file = fdopen(fd, "a");
    if (!m_file)
    {
        error = file + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (info.st_size == 0 && (std::fprintf(m_file, "%s\n", Header()) < 0 || std::fflush(m_file) != 0))
    {
        error = file + ": " + std::strerror(errno);
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    return true;
}

bool ProductionLog::Append(const BoardRecord& record, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
    {
        if (error)
            *error = m_name + ": " + std::strerror(EBADF);
        return false;
    }
    const std::string line = CsvLine(record) + "\n";
    errno = 0;
    if (std::fputs(line.c_str(), m_file) >= 0 && std::fflush(m_file) == 0)
        return true;
    if (error)
        *error = m_name + ": " + std::strerror(errno ? errno : EIO);
    return false;
}
