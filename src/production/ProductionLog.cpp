#include "production/ProductionLog.h"

#include <cerrno>
#include <cstring>
#include <iterator>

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
    m_file = std::fopen(file.c_str(), "a");
    if (!m_file)
    {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    if (std::ftell(m_file) == 0)
    {
        std::fprintf(m_file, "%s\n", Header());
        std::fflush(m_file);
    }
    return true;
}

bool ProductionLog::Append(const BoardRecord& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return false;
    const std::string line = CsvLine(record) + "\n";
    return std::fputs(line.c_str(), m_file) >= 0 && std::fflush(m_file) == 0;
}
