#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// One board as the production log records it.
struct BoardRecord
{
    std::string time;       // local time, "YYYY-MM-DD hh:mm:ss"
    std::string programmer; // its port
    std::string signature;  // "1E 95 0F"; empty when none was read
    std::string serial;     // empty without serial numbers
    bool passed = false;
    double seconds = 0;
    std::string reason;     // the first failure; empty when it passed
};

// One field of a CSV line: quoted when it holds a comma, a quote or a line
// break, with quotes doubled.
std::string CsvField(const std::string& text);
// The record's line without its line break.
std::string CsvLine(const BoardRecord& record);

// The CSV file a production run appends a line to for every board, flushed
// line by line so a crash loses none. A new or empty file starts with the
// column names. Programmers of one run share it. Only a regular file (or a
// new one) is taken: a pipe would stop the run until someone reads it, a
// device such as /dev/full would swallow the lines.
class ProductionLog
{
public:
    ProductionLog() = default;
    ~ProductionLog();
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;

    // False with the reason when the file is not a regular one or its
    // header cannot be written.
    bool Open(const std::string& file, std::string& error);
    // False with the reason when the line did not reach the file.
    bool Append(const BoardRecord& record, std::string* error = nullptr);

    static const char* Header();

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::string m_name;
};
