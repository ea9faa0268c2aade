#include "production/StoreJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "misc/BoundedRead.h"

namespace
{
// A line per board of a few hundred bytes: far more boards than a run has.
constexpr size_t kMaxJournalBytes = 64 * 1024 * 1024;

// Tabs and line breaks of a field are escaped: one line per board.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\\' && i + 1 < text.size())
        {
            const char c = text[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        }
        else
            out += text[i];
    return out;
}

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line)
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

std::string Line(const std::string& storeName, const StoredBoard& b)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", b.seconds);
    return Escape(storeName) + "\t" + std::to_string(b.id) + "\t" + Escape(b.signature) + "\t" + Escape(b.serialText) +
           "\t" + Escape(b.result) + "\t" + (b.spoilt ? "1" : "0") + "\t" + Escape(b.reason) + "\t" + seconds + "\n";
}

bool Append(const std::string& file, const std::string& line, std::string& error)
{
    // Not waiting on a pipe in the journal's place, and writing to nothing
    // but a regular file, as the log and the store.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
    {
        ::close(fd);
        error = file + ": not a regular file";
        return false;
    }
    bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = fd >= 0 && ::fsync(fd) == 0 && ok;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok)
        error = file + ": " + std::strerror(errno);
    return ok;
}

class JournalledStore : public ProductionStore
{
public:
    JournalledStore(std::unique_ptr<ProductionStore> store, std::string file, std::string name)
        : m_store(std::move(store)), m_file(std::move(file)), m_name(std::move(name))
    {
    }
    bool Plan(const SerialPlan& plan, std::string& error) override { return m_store->Plan(plan, error); }
    bool Begin(StoredBoard& board, bool takeSerial, std::string& error) override
    {
        return m_store->Begin(board, takeSerial, error);
    }
    // Still false when the result went to the journal: the store is out of
    // reach and no further board is to be begun.
    bool Finish(const StoredBoard& board, std::string& error) override
    {
        if (m_store->Finish(board, error))
            return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string why;
        if (Append(m_file, Line(m_name, board), why))
            error += "; the result is kept in " + m_file + " until the store is reached again";
        else
            error += "; " + why;
        return false;
    }
    bool Query(const RecordFilter& filter, std::vector<StoredBoard>& boards, std::string& error) override
    {
        return m_store->Query(filter, boards, error);
    }
    bool Next(uint64_t& next, std::string& error) override { return m_store->Next(next, error); }

private:
    std::unique_ptr<ProductionStore> m_store;
    std::mutex m_mutex;
    const std::string m_file;
    const std::string m_name;
};
}

std::unique_ptr<ProductionStore> WithJournal(std::unique_ptr<ProductionStore> store, const std::string& journalFile,
                                             const std::string& storeName)
{
    return std::make_unique<JournalledStore>(std::move(store), journalFile, storeName);
}

bool ReplayJournal(ProductionStore& store, const std::string& journalFile, const std::string& storeName,
                   std::string& error)
{
    const BoundedRead read = ReadBoundedFile(journalFile, kMaxJournalBytes);
    if (read.status == BoundedReadStatus::CannotOpen && read.error == ENOENT)
        return true;
    if (read.status != BoundedReadStatus::Read)
    {
        error = journalFile + ": " +
                (read.status == BoundedReadStatus::NotRegular ? std::string("not a regular file")
                 : read.status == BoundedReadStatus::TooLarge ? std::string("too large for a journal")
                                                               : std::string(std::strerror(read.error)));
        return false;
    }
    std::istringstream in(read.bytes);
    std::string kept; // lines of other stores, or that the store refused
    bool ok = true;
    for (std::string line; std::getline(in, line);)
    {
        const std::vector<std::string> f = Split(line);
        if (f.size() != 8 || Unescape(f[0]) != storeName || !ok)
        {
            if (!line.empty())
                kept += line + "\n";
            continue;
        }
        StoredBoard board;
        board.id = std::strtoll(f[1].c_str(), nullptr, 10);
        board.signature = Unescape(f[2]);
        board.serialText = Unescape(f[3]);
        board.result = Unescape(f[4]);
        board.spoilt = f[5] == "1";
        board.reason = Unescape(f[6]);
        board.seconds = std::strtod(f[7].c_str(), nullptr);
        if (!store.Finish(board, error))
        {
            ok = false;
            kept += line + "\n";
        }
    }
    if (kept.empty())
        return std::remove(journalFile.c_str()) == 0 ? ok : (error = journalFile + ": " + std::strerror(errno), false);
    // The lines left, written whole before they replace the old file.
    const std::string temporary = journalFile + ".tmp";
    std::remove(temporary.c_str());
    std::string why;
    if (!Append(temporary, kept, why) || std::rename(temporary.c_str(), journalFile.c_str()) != 0)
    {
        error = why.empty() ? journalFile + ": " + std::strerror(errno) : why;
        return false;
    }
    return ok;
}

std::string JournalFileBesideLog(const std::string& logFile)
{
    const std::string db = StoreFileBesideLog(logFile);
    return db.substr(0, db.size() - 3) + ".journal";
}
