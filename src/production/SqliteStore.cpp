// The store of one station: an SQLite file beside its log.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sqlite3.h>
#include <wx/intl.h>

#include "misc/BoundedRead.h"
#include "production/ProductionStore.h"

namespace
{
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS serial_counter (name TEXT PRIMARY KEY, next_number INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS boards ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, station TEXT NOT NULL,"
    " programmer_kind TEXT NOT NULL, programmer_port TEXT NOT NULL, programmer_serial TEXT NOT NULL,"
    " operator TEXT NOT NULL, lot TEXT NOT NULL, chip TEXT NOT NULL, signature TEXT NOT NULL,"
    " serial INTEGER UNIQUE, serial_text TEXT NOT NULL, result TEXT NOT NULL, spoilt INTEGER NOT NULL,"
    " reason TEXT NOT NULL, seconds REAL NOT NULL, flash_sha256 TEXT NOT NULL, eeprom_sha256 TEXT NOT NULL,"
    " fuses TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS boards_lot ON boards (lot);";

const char kColumns[] = "id, time, station, programmer_kind, programmer_port, programmer_serial, operator, lot, chip, "
                        "signature, serial, serial_text, result, spoilt, reason, seconds, flash_sha256, "
                        "eeprom_sha256, fuses";

// A statement, finalised however its scope is left.
class Statement
{
public:
    // A plain text, not a std::string: the SQL stays whole in the program.
    Statement(sqlite3* db, const char* sql) { m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return m_ok; }
    sqlite3_stmt* operator*() const { return m_stmt; }
    void Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(m_stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void Bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }
    void BindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    std::string Text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(m_stmt, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

class SqliteStore : public ProductionStore
{
public:
    ~SqliteStore() override { sqlite3_close(m_db); }

    bool Open(const std::string& file, const std::string& takeOver, std::string& error)
    {
        m_file = file;
        m_takeOver = takeOver;
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK)
            return Fail(error);
        // Other processes of the station wait for the lock instead of failing.
        sqlite3_busy_timeout(m_db, 30000);
        // A board recorded is on the disk before the board is begun. Without
        // WAL (a file system that lacks it) the rollback journal is as safe.
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (!Exec("PRAGMA synchronous=FULL", error) || !Exec("BEGIN IMMEDIATE", error))
            return false;
        if (!Exec(kSchema, error))
            return Rollback();
        return Exec("COMMIT", error) || Rollback();
    }

    bool Plan(const SerialPlan& plan, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plan = plan;
        if (m_plan.step == 0)
            m_plan.step = 1;
        if (!Exec("BEGIN IMMEDIATE", error))
            return false;
        std::optional<uint64_t> stored, old;
        if (!ReadNext(stored, error) || !ReadOld(old, error))
            return Rollback();
        uint64_t next = stored ? *stored : plan.start;
        if (old && (!stored || *old > next))
            next = *old;
        if (!stored || next != *stored)
        {
            Statement put(m_db, "INSERT INTO serial_counter (name, next_number) VALUES ('serial', ?1) "
                                "ON CONFLICT (name) DO UPDATE SET next_number = excluded.next_number");
            if (!put.Ok())
                return Fail(error), Rollback();
            put.Bind(1, static_cast<int64_t>(next));
            if (sqlite3_step(*put) != SQLITE_DONE)
                return Fail(error), Rollback();
        }
        if (!Exec("COMMIT", error))
            return Rollback();
        // Read once: the store holds its number from now on.
        if (old)
            std::rename(m_takeOver.c_str(), (m_takeOver + ".taken").c_str());
        if (next > plan.largest)
        {
            error = m_file + ": the next serial number, " + std::to_string(next) +
                    ", is past the largest the format holds (" + std::to_string(plan.largest) + ")";
            return false;
        }
        return true;
    }

    bool Begin(StoredBoard& board, bool takeSerial, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Exec("BEGIN IMMEDIATE", error))
            return false;
        if (takeSerial)
        {
            Statement take(m_db, "UPDATE serial_counter SET next_number = next_number + ?1 "
                                 "WHERE name = 'serial' AND next_number <= ?2 RETURNING next_number - ?1");
            if (!take.Ok())
                return Fail(error), Rollback();
            take.Bind(1, static_cast<int64_t>(m_plan.step));
            take.Bind(2, static_cast<int64_t>(m_plan.largest));
            const int step = sqlite3_step(*take);
            if (step == SQLITE_ROW)
                board.serial = static_cast<uint32_t>(sqlite3_column_int64(*take, 0));
            else if (step == SQLITE_DONE)
                error = "no serial numbers left";
            else
                Fail(error);
            if (!board.serial)
                return Rollback();
        }
        Statement insert(m_db, "INSERT INTO boards (time, station, programmer_kind, programmer_port, "
                               "programmer_serial, operator, lot, chip, signature, serial, serial_text, result, "
                               "spoilt, reason, seconds, flash_sha256, eeprom_sha256, fuses) VALUES (?1, ?2, ?3, "
                               "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'started', 0, '', 0, ?12, ?13, ?14)");
        if (!insert.Ok())
            return Fail(error), Rollback();
        const std::string* texts[] = {&board.time, &board.station, &board.programmerKind, &board.programmerPort,
                                      &board.programmerSerial, &board.operatorName, &board.lot, &board.chip,
                                      &board.signature};
        for (int i = 0; i < 9; ++i)
            insert.Bind(i + 1, *texts[i]);
        if (board.serial)
            insert.Bind(10, static_cast<int64_t>(*board.serial));
        else
            insert.BindNull(10);
        insert.Bind(11, board.serialText);
        insert.Bind(12, board.flashSha256);
        insert.Bind(13, board.eepromSha256);
        insert.Bind(14, board.fuses);
        if (sqlite3_step(*insert) != SQLITE_DONE)
            return Fail(error), Rollback();
        board.id = sqlite3_last_insert_rowid(m_db);
        board.result = "started";
        if (!Exec("COMMIT", error))
            return Rollback();
        return true;
    }

    bool Finish(const StoredBoard& board, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement update(m_db, "UPDATE boards SET signature = ?1, serial_text = ?2, result = ?3, spoilt = ?4, "
                               "reason = ?5, seconds = ?6 WHERE id = ?7");
        if (!update.Ok())
            return Fail(error);
        update.Bind(1, board.signature);
        update.Bind(2, board.serialText);
        update.Bind(3, board.result);
        update.Bind(4, static_cast<int64_t>(board.spoilt));
        update.Bind(5, board.reason);
        update.Bind(6, board.seconds);
        update.Bind(7, board.id);
        if (sqlite3_step(*update) != SQLITE_DONE)
            return Fail(error);
        if (sqlite3_changes(m_db) != 1)
        {
            error = m_file + ": board record " + std::to_string(board.id) + " is missing";
            return false;
        }
        return true;
    }

    bool Query(const RecordFilter& filter, std::vector<StoredBoard>& boards, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string sql = std::string("SELECT ") + kColumns + " FROM boards WHERE 1";
        if (!filter.lot.empty())
            sql += " AND lot = ?1";
        if (filter.serial)
            sql += " AND serial = ?2";
        if (!filter.since.empty())
            sql += " AND time >= ?3";
        sql += " ORDER BY id";
        Statement query(m_db, sql.c_str());
        if (!query.Ok())
            return Fail(error);
        if (!filter.lot.empty())
            query.Bind(1, filter.lot);
        if (filter.serial)
            query.Bind(2, static_cast<int64_t>(*filter.serial));
        if (!filter.since.empty())
            query.Bind(3, filter.since);
        boards.clear();
        int step;
        while ((step = sqlite3_step(*query)) == SQLITE_ROW)
        {
            StoredBoard b;
            b.id = sqlite3_column_int64(*query, 0);
            std::string* texts[] = {&b.time, &b.station, &b.programmerKind, &b.programmerPort, &b.programmerSerial,
                                    &b.operatorName, &b.lot, &b.chip, &b.signature};
            for (int i = 0; i < 9; ++i)
                *texts[i] = query.Text(i + 1);
            if (sqlite3_column_type(*query, 10) != SQLITE_NULL)
                b.serial = static_cast<uint32_t>(sqlite3_column_int64(*query, 10));
            b.serialText = query.Text(11);
            b.result = query.Text(12);
            b.spoilt = sqlite3_column_int(*query, 13) != 0;
            b.reason = query.Text(14);
            b.seconds = sqlite3_column_double(*query, 15);
            b.flashSha256 = query.Text(16);
            b.eepromSha256 = query.Text(17);
            b.fuses = query.Text(18);
            boards.push_back(std::move(b));
        }
        return step == SQLITE_DONE || Fail(error);
    }

    bool Next(uint64_t& next, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<uint64_t> stored;
        if (!ReadNext(stored, error))
            return false;
        next = stored ? *stored : m_plan.start;
        return true;
    }

private:
    bool Fail(std::string& error) const
    {
        error = m_file + ": " + (m_db ? sqlite3_errmsg(m_db) : "cannot open");
        return false;
    }
    bool Exec(const char* sql, std::string& error)
    {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(error);
    }
    bool Rollback()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    bool ReadNext(std::optional<uint64_t>& next, std::string& error)
    {
        Statement read(m_db, "SELECT next_number FROM serial_counter WHERE name = 'serial'");
        if (!read.Ok())
            return Fail(error);
        const int step = sqlite3_step(*read);
        if (step == SQLITE_ROW)
            next = static_cast<uint64_t>(sqlite3_column_int64(*read, 0));
        return step == SQLITE_ROW || step == SQLITE_DONE || Fail(error);
    }

    // The number of the serial number file the store takes over.
    bool ReadOld(std::optional<uint64_t>& next, std::string& error)
    {
        if (m_takeOver.empty())
            return true;
        const BoundedRead stored = ReadBoundedFile(wxString(m_takeOver.c_str(), *wxConvFileName), 64);
        if (stored.status == BoundedReadStatus::CannotOpen && stored.error == ENOENT)
            return true;
        if (stored.status == BoundedReadStatus::CannotOpen || stored.status == BoundedReadStatus::ReadFailed)
        {
            error = m_takeOver + ": " + std::strerror(stored.error);
            return false;
        }
        if (stored.status == BoundedReadStatus::NotRegular)
        {
            error = m_takeOver + ": " + std::string(_("not a regular file (a folder, device, pipe or socket)").utf8_str());
            return false;
        }
        std::string text = stored.status == BoundedReadStatus::Read ? stored.bytes : std::string();
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = text.empty() ? 0 : std::strtoull(text.c_str(), &end, 10);
        // Not taken for zero: that could give its numbers twice.
        if (text.empty() || end == text.c_str() || (*end != '\n' && *end != '\0') || errno ||
            value > 0x100000000ULL || text[0] == '-')
        {
            error = m_takeOver + ": not a serial number file (one decimal number expected)";
            return false;
        }
        next = value;
        return true;
    }

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::string m_file;
    std::string m_takeOver;
    SerialPlan m_plan;
};
}

std::unique_ptr<ProductionStore> OpenSqliteStore(const std::string& file, const std::string& takeOver,
                                                 std::string& error)
{
    auto store = std::make_unique<SqliteStore>();
    if (!store->Open(file, takeOver, error))
        return nullptr;
    return store;
}
