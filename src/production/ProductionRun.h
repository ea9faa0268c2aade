#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "chips/AVRChip.h"
#include "production/SerialNumbers.h"
#include "settings/Settings.h"

class ProductionLog;
class ProductionStore;

// The one job every programmer of a run does to every board.
struct ProductionJob
{
    size_t chip = 0;            // index in the chip database
    std::vector<uint8_t> flash; // FLASH_IMAGE_SIZE bytes
    std::vector<uint8_t> eeprom; // EEPROM_IMAGE_SIZE bytes
    bool writeFlash = true;
    bool writeEEPROM = false;
    // The fuse and lock bytes written, each when its flag is set.
    uint8_t lowFuse = 0xFF, highFuse = 0xFF, extFuse = 0xFF, lockByte = 0xFF;
    bool writeLowFuse = false, writeHighFuse = false, writeExtFuse = false, writeLockByte = false;
    // Whether a fuse write the safety check warns about goes ahead; nobody
    // is there to answer.
    bool forceFuses = false;
    Settings settings;

    // Serial numbers: put at `serialAddress` of the EEPROM or the flash.
    bool serial = false;
    SerialFormat serialFormat;
    uint32_t serialAddress = 0;
    bool serialInEEPROM = true;

    // What each board's record in the store says of where and by whom.
    std::string station;
    std::string operatorName;
    std::string lot;
    std::string programmerKind = "USBasp";
    std::map<std::string, std::string> programmerSerials; // port: the programmer's USB serial number
};

// Checks a job against its chip before any board: the images are there, a
// flash image to write is not blank, a serial number of the format's largest
// size fits its memory at its address, the chip has an EEPROM when one is
// written. Empty when usable.
std::string CheckJob(const ProductionJob& job, const CAVRChip& chip);

// What one programmer's tile shows.
struct ProgrammerTile
{
    enum class State
    {
        Waiting,     // for a board
        Programming, // `percent` of the step under way (erase, write, verify ...)
        Pass,        // the last board passed; waiting for the next
        Fail,        // the last board failed (`reason`); waiting for the next
        Lost,        // the programmer went away; it does no more boards
        Stopped,
    };
    std::string port;
    State state = State::Waiting;
    int percent = 0;
    std::string reason;
    std::string serial; // of the board on it or last done
    unsigned passed = 0;
    unsigned failed = 0;
};

struct ProductionTotals
{
    unsigned passed = 0;
    unsigned failed = 0;
    unsigned lost = 0; // programmers
    double seconds = 0; // since the start
    // Boards that passed, per hour of the run so far.
    double BoardsPerHour() const { return seconds > 0 ? passed * 3600.0 / seconds : 0; }
};

// Runs one job on several programmers at once, each on a thread of its own
// with its own programming session and driver, so a fault on one (a failed
// board, an unplugged programmer) reaches none of the others. Each
// programmer waits for a board (polling with the target's power off between
// polls), programs and verifies it, powers it off, logs it and waits for
// the next. A board is new when a target answers after none did; a target
// there at the start is the first board.
class ProductionRun
{
public:
    using Listener = std::function<void(size_t programmer, const ProgrammerTile& tile)>;

    // `serials` and `log` may be null; they must outlive the run.
    ProductionRun(ProductionJob job, const CAVRChipArray& chips, const wxString& chipsFile,
                  std::vector<std::string> ports, SerialNumbers* serials, ProductionLog* log);
    ~ProductionRun();
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

    // Ends the run after this many boards in all (0: no limit).
    void SetBoardLimit(unsigned boards) { m_limit = boards; }
    // Time between two looks for a board.
    void SetPollInterval(std::chrono::milliseconds interval) { m_poll = interval; }
    // Every board is recorded in `store` (which must outlive the run) and
    // takes its serial number from it, not from the serial numbers given.
    void SetStore(ProductionStore* store) { m_store = store; }
    // Each board's serial number from `source` (a scanner's codes), not from
    // the store's counter; false from it (no more codes, with the reason)
    // ends the run. Called from the programmers' threads.
    using SerialSource = std::function<bool(uint32_t& number, std::string& error)>;
    void SetSerialSource(SerialSource source) { m_serialSource = std::move(source); }
    // Told of every change of a tile, on the programmer's own thread.
    void SetListener(Listener listener) { m_listener = std::move(listener); }

    void Start();
    // Each programmer ends after the board it is doing.
    void Stop() { m_stop = true; }
    // Waits until every programmer has ended.
    void Wait();
    bool Finished() const { return m_running == 0; }

    std::vector<ProgrammerTile> Tiles() const;
    ProductionTotals Totals() const;
    // Why the run stopped by itself before its end: a board's line that the
    // log did not take (the run is not to go on unrecorded). Empty when it
    // did not.
    std::string StopReason() const;

private:
    enum class Poll
    {
        Board,
        NoBoard,
        Lost,
    };
    void Work(size_t index);
    Poll LookForBoard(class ProgrammingSession& session);
    // Programs one board; false when the programmer was lost on it.
    bool DoBoard(size_t index, class ProgrammingSession& session);
    bool ClaimBoard();
    void StopFor(const std::string& reason);
    bool Ending() const;
    void Update(size_t index, const std::function<void(ProgrammerTile&)>& change);
    void Pause() const;

    const ProductionJob m_job;
    const CAVRChipArray m_chips;
    const wxString m_chipsFile;
    SerialNumbers* m_serials;
    ProductionLog* m_log;
    ProductionStore* m_store = nullptr;
    SerialSource m_serialSource;
    std::string m_flashSha256, m_eepromSha256, m_fuses; // of the job, for the records
    unsigned m_limit = 0;
    std::chrono::milliseconds m_poll{250};
    Listener m_listener;

    mutable std::mutex m_mutex; // guards the tiles and the stop reason
    std::string m_stopReason;
    std::vector<ProgrammerTile> m_tiles;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_claimed{0};
    std::atomic<int> m_running{0};
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_end;
};
