// The store of a line of stations: a PostgreSQL server they all reach.
#include <cstdlib>
#include <mutex>

#include <libpq-fe.h>

#include "production/ProductionStore.h"

namespace
{
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS serial_counter (name text PRIMARY KEY, next_number bigint NOT NULL);"
    "CREATE TABLE IF NOT EXISTS boards ("
    " id bigserial PRIMARY KEY, time text NOT NULL, station text NOT NULL,"
    " programmer_kind text NOT NULL, programmer_port text NOT NULL, programmer_serial text NOT NULL,"
    " operator text NOT NULL, lot text NOT NULL, chip text NOT NULL, signature text NOT NULL,"
    " serial bigint UNIQUE, serial_text text NOT NULL, result text NOT NULL, spoilt boolean NOT NULL,"
    " reason text NOT NULL, seconds double precision NOT NULL, flash_sha256 text NOT NULL,"
    " eeprom_sha256 text NOT NULL, fuses text NOT NULL);"
    "CREATE INDEX IF NOT EXISTS boards_lot ON boards (lot);";

const char kColumns[] = "id, time, station, programmer_kind, programmer_port, programmer_serial, operator, lot, chip, "
                        "signature, serial, serial_text, result, spoilt, reason, seconds, flash_sha256, "
                        "eeprom_sha256, fuses";

// A result, cleared however its scope is left.
class Result
{
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* operator*() const { return m_result; }
    bool Is(ExecStatusType status) const { return PQresultStatus(m_result) == status; }
    std::string Text(int row, int column) const { return PQgetvalue(m_result, row, column); }
    bool Null(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }

private:
    PGresult* m_result;
};

class PostgresStore : public ProductionStore
{
public:
    ~PostgresStore() override { PQfinish(m_conn); }

    bool Open(const std::string& connection, std::string& error)
    {
        m_conn = PQconnectdb(connection.c_str());
        if (PQstatus(m_conn) != CONNECTION_OK)
            return Fail(error);
        // The server's notices ("already exists, skipping") are no news for
        // the station's output.
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        // Stations that start together make the tables once, one after another.
        return Exec("BEGIN", error) && Exec("SELECT pg_advisory_xact_lock(7305811)", error) &&
               (Exec(kSchema, error) || Rollback()) && (Exec("COMMIT", error) || Rollback());
    }

    bool Plan(const SerialPlan& plan, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plan = plan;
        if (m_plan.step == 0)
            m_plan.step = 1;
        const std::string start = std::to_string(plan.start);
        const char* values[] = {start.c_str()};
        Result put(PQexecParams(m_conn,
                                "INSERT INTO serial_counter (name, next_number) VALUES ('serial', $1) "
                                "ON CONFLICT (name) DO NOTHING",
                                1, nullptr, values, nullptr, nullptr, 0));
        if (!put.Is(PGRES_COMMAND_OK))
            return Fail(error);
        uint64_t next = 0;
        if (!ReadNext(next, error))
            return false;
        if (next > plan.largest)
        {
            error = "the next serial number of the store, " + std::to_string(next) +
                    ", is past the largest the format holds (" + std::to_string(plan.largest) + ")";
            return false;
        }
        return true;
    }

    bool Begin(StoredBoard& board, bool takeSerial, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Reachable(error) || !Exec("BEGIN", error))
            return false;
        if (takeSerial)
        {
            // The row lock makes every other station wait until this
            // transaction ends: the number is taken once.
            const std::string step = std::to_string(m_plan.step);
            const std::string largest = std::to_string(m_plan.largest);
            const char* values[] = {step.c_str(), largest.c_str()};
            Result take(PQexecParams(m_conn,
                                     "UPDATE serial_counter SET next_number = next_number + $1::bigint "
                                     "WHERE name = 'serial' AND next_number <= $2::bigint "
                                     "RETURNING next_number - $1::bigint",
                                     2, nullptr, values, nullptr, nullptr, 0));
            if (!take.Is(PGRES_TUPLES_OK))
                return Fail(error), Rollback();
            if (PQntuples(*take) != 1)
            {
                error = "no serial numbers left";
                return Rollback();
            }
            board.serial = static_cast<uint32_t>(std::strtoull(PQgetvalue(*take, 0, 0), nullptr, 10));
        }
        const std::string serial = board.serial ? std::to_string(*board.serial) : "";
        const char* values[] = {board.time.c_str(),
                                board.station.c_str(),
                                board.programmerKind.c_str(),
                                board.programmerPort.c_str(),
                                board.programmerSerial.c_str(),
                                board.operatorName.c_str(),
                                board.lot.c_str(),
                                board.chip.c_str(),
                                board.signature.c_str(),
                                board.serial ? serial.c_str() : nullptr,
                                board.serialText.c_str(),
                                board.flashSha256.c_str(),
                                board.eepromSha256.c_str(),
                                board.fuses.c_str()};
        Result insert(PQexecParams(m_conn,
                                   "INSERT INTO boards (time, station, programmer_kind, programmer_port, "
                                   "programmer_serial, operator, lot, chip, signature, serial, serial_text, result, "
                                   "spoilt, reason, seconds, flash_sha256, eeprom_sha256, fuses) VALUES ($1, $2, $3, "
                                   "$4, $5, $6, $7, $8, $9, $10::bigint, $11, 'started', false, '', 0, $12, $13, $14) "
                                   "RETURNING id",
                                   14, nullptr, values, nullptr, nullptr, 0));
        if (!insert.Is(PGRES_TUPLES_OK) || PQntuples(*insert) != 1)
            return Fail(error), Rollback();
        board.id = std::strtoll(PQgetvalue(*insert, 0, 0), nullptr, 10);
        board.result = "started";
        // A COMMIT whose answer was lost may have taken the number: it is not
        // handed out either way, so it is never given twice.
        return Exec("COMMIT", error) || Rollback();
    }

    bool Finish(const StoredBoard& board, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Reachable(error))
            return false;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", board.seconds);
        const std::string id = std::to_string(board.id);
        const char* values[] = {board.signature.c_str(), board.serialText.c_str(), board.result.c_str(),
                                board.spoilt ? "true" : "false", board.reason.c_str(), seconds, id.c_str()};
        Result update(PQexecParams(m_conn,
                                   "UPDATE boards SET signature = $1, serial_text = $2, result = $3, "
                                   "spoilt = $4::boolean, reason = $5, seconds = $6::double precision "
                                   "WHERE id = $7::bigint",
                                   7, nullptr, values, nullptr, nullptr, 0));
        if (!update.Is(PGRES_COMMAND_OK))
            return Fail(error);
        if (std::string(PQcmdTuples(*update)) != "1")
        {
            error = "board record " + id + " is missing from the store";
            return false;
        }
        return true;
    }

    bool Query(const RecordFilter& filter, std::vector<StoredBoard>& boards, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Reachable(error))
            return false;
        std::string sql = std::string("SELECT ") + kColumns + " FROM boards WHERE true";
        std::vector<std::string> params;
        if (!filter.lot.empty())
        {
            params.push_back(filter.lot);
            sql += " AND lot = $" + std::to_string(params.size());
        }
        if (filter.serial)
        {
            params.push_back(std::to_string(*filter.serial));
            sql += " AND serial = $" + std::to_string(params.size()) + "::bigint";
        }
        if (!filter.since.empty())
        {
            params.push_back(filter.since);
            sql += " AND time >= $" + std::to_string(params.size());
        }
        sql += " ORDER BY id";
        std::vector<const char*> values;
        for (const std::string& p : params)
            values.push_back(p.c_str());
        Result rows(PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0));
        if (!rows.Is(PGRES_TUPLES_OK))
            return Fail(error);
        boards.clear();
        for (int r = 0; r < PQntuples(*rows); ++r)
        {
            StoredBoard b;
            b.id = std::strtoll(PQgetvalue(*rows, r, 0), nullptr, 10);
            std::string* texts[] = {&b.time, &b.station, &b.programmerKind, &b.programmerPort, &b.programmerSerial,
                                    &b.operatorName, &b.lot, &b.chip, &b.signature};
            for (int i = 0; i < 9; ++i)
                *texts[i] = rows.Text(r, i + 1);
            if (!rows.Null(r, 10))
                b.serial = static_cast<uint32_t>(std::strtoull(PQgetvalue(*rows, r, 10), nullptr, 10));
            b.serialText = rows.Text(r, 11);
            b.result = rows.Text(r, 12);
            b.spoilt = rows.Text(r, 13) == "t";
            b.reason = rows.Text(r, 14);
            b.seconds = std::strtod(PQgetvalue(*rows, r, 15), nullptr);
            b.flashSha256 = rows.Text(r, 16);
            b.eepromSha256 = rows.Text(r, 17);
            b.fuses = rows.Text(r, 18);
            boards.push_back(std::move(b));
        }
        return true;
    }

    bool Next(uint64_t& next, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Reachable(error) && ReadNext(next, error);
    }

private:
    bool Fail(std::string& error) const
    {
        std::string message = m_conn ? PQerrorMessage(m_conn) : "out of memory";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        error = "production store: " + (message.empty() ? std::string("failed") : message);
        return false;
    }
    bool Exec(const char* sql, std::string& error)
    {
        Result result(PQexec(m_conn, sql));
        return result.Is(PGRES_COMMAND_OK) || result.Is(PGRES_TUPLES_OK) || Fail(error);
    }
    bool Rollback()
    {
        if (PQstatus(m_conn) == CONNECTION_OK)
            PQclear(PQexec(m_conn, "ROLLBACK"));
        return false;
    }
    // A connection that broke (the server restarted) is made again once.
    bool Reachable(std::string& error)
    {
        if (PQstatus(m_conn) == CONNECTION_OK)
            return true;
        PQreset(m_conn);
        return PQstatus(m_conn) == CONNECTION_OK || Fail(error);
    }
    bool ReadNext(uint64_t& next, std::string& error)
    {
        Result read(PQexec(m_conn, "SELECT next_number FROM serial_counter WHERE name = 'serial'"));
        if (!read.Is(PGRES_TUPLES_OK))
            return Fail(error);
        next = PQntuples(*read) == 1 ? std::strtoull(PQgetvalue(*read, 0, 0), nullptr, 10) : m_plan.start;
        return true;
    }

    std::mutex m_mutex;
    PGconn* m_conn = nullptr;
    SerialPlan m_plan;
};
}

std::unique_ptr<ProductionStore> OpenPostgresStore(const std::string& connection, std::string& error)
{
    auto store = std::make_unique<PostgresStore>();
    if (!store->Open(connection, error))
        return nullptr;
    return store;
}
