#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One board as the store records it. A board is recorded when it is begun
// ("started", with its serial number taken in the same transaction) and the
// record is completed with its result when it is done.
struct StoredBoard
{
    int64_t id = 0;
    std::string time; // UTC, "YYYY-MM-DDThh:mm:ssZ", when the board was begun
    std::string station;
    std::string programmerKind;
    std::string programmerPort;
    std::string programmerSerial;
    std::string operatorName;
    std::string lot;
    std::string chip;
    std::string signature;
    std::optional<uint32_t> serial; // the number handed out, none without serial numbers
    std::string serialText;         // as written into the board
    std::string result = "started"; // "started", "PASS" or "FAIL"
    bool spoilt = false;            // a failed board's number, never given again
    std::string reason;
    double seconds = 0;
    std::string flashSha256;  // of the image written; empty when none
    std::string eepromSha256;
    std::string fuses; // the fuse and lock values written, "low=E2 high=D9 ext=FF lock=FF"
};

// Which records a query answers with; empty fields do not filter.
struct RecordFilter
{
    std::string lot;
    std::optional<uint32_t> serial;
    std::string since; // UTC, compared with `time`: "2027-01-05" or "2027-01-05T10:00"
};

// How the numbers of a store are handed out. The stored next number wins
// over `start`; no number past `largest` is handed out.
struct SerialPlan
{
    uint32_t start = 1;
    uint32_t step = 1;
    uint32_t largest = UINT32_MAX;
};

// The truth about every board of a station or a line. Shared by every
// programmer of a run (each call is serialised), and by every process or
// station on the same store: a number is given once whatever the others do
// and however a process ends.
class ProductionStore
{
public:
    virtual ~ProductionStore() = default;

    // Sets how numbers are handed out; creates the counter at `plan.start`
    // when the store has none. False with a reason when the stored next
    // number is past `plan.largest`.
    virtual bool Plan(const SerialPlan& plan, std::string& error) = 0;
    // Records `board` as started and gives it its id; with `takeSerial` the
    // next number is taken in the same transaction, else `board.serial` (a
    // scanned one, or none) is recorded, refused when it is recorded already. False with a reason when
    // nothing was recorded (no number left, the store cannot be reached):
    // then no number is handed out.
    virtual bool Begin(StoredBoard& board, bool takeSerial, std::string& error) = 0;
    // Completes a begun board's record with its result.
    virtual bool Finish(const StoredBoard& board, std::string& error) = 0;
    // The records that match, oldest first.
    virtual bool Query(const RecordFilter& filter, std::vector<StoredBoard>& boards, std::string& error) = 0;
    // The next number the store would hand out (for reports and tests).
    virtual bool Next(uint64_t& next, std::string& error) = 0;
};

// The SQLite store in `file` (made when missing). An old serial number file
// (`takeOver`, may be empty) is taken over: its next number is kept when it
// is larger than the store's, and the file is renamed to FILE.taken so that
// it is read once.
std::unique_ptr<ProductionStore> OpenSqliteStore(const std::string& file, const std::string& takeOver,
                                                 std::string& error);
// The PostgreSQL store of a connection string ("postgresql://..." or
// "host=... dbname=..."); its tables are made when missing.
std::unique_ptr<ProductionStore> OpenPostgresStore(const std::string& connection, std::string& error);

// The store a run or a query uses: `db` when given (a PostgreSQL
// connection string, else an SQLite file), else the SQLite file beside
// `logFile`, which takes over the log's old serial number file. Results the
// store missed (kept in the journal beside the log) are recorded first.
std::unique_ptr<ProductionStore> OpenStoreFor(const std::string& db, const std::string& logFile,
                                              const std::string& oldSerialFile, std::string& error);

// The station name of the records when none is set: the host name.
std::string DefaultStationName();

// Whether a --db text names a PostgreSQL server (else it is an SQLite file).
bool IsPostgresConnection(const std::string& text);

// Where a log's SQLite store is: beside it, ".db".
std::string StoreFileBesideLog(const std::string& logFile);

// The current time as `StoredBoard::time` has it.
std::string StoreTimeNow();

// A `since` text as the store compares it ("2027-01-05 10:00" gives
// "2027-01-05T10:00"); false when it is no date.
bool ParseSince(const std::string& text, std::string& since);

// The records as CSV (with a header line) and as a JSON array.
std::string RecordsCsv(const std::vector<StoredBoard>& boards);
std::string RecordsJson(const std::vector<StoredBoard>& boards);
