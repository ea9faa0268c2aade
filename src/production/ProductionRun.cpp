#include "production/ProductionRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "chips/ChipDetection.h"
#include "misc/sha2.h"
#include "production/ProductionLog.h"
#include "production/ProductionStore.h"
#include "session/ProgrammingSession.h"
#include "tasks/TaskHost.h"
#include "tasks/TaskRequest.h"

namespace
{
constexpr int kFirstLookClock = 9; // 187.5 kHz

// The largest serial number a format can write, in bytes.
size_t LargestSerial(const SerialFormat& format)
{
    switch (format.kind)
    {
    case SerialFormat::Kind::U16LE:
    case SerialFormat::Kind::U16BE:
        return 2;
    case SerialFormat::Kind::U32LE:
    case SerialFormat::Kind::U32BE:
        return 4;
    case SerialFormat::Kind::Ascii:
        return format.Text(UINT32_MAX).size();
    }
    return 4;
}

std::string LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// A task on a station: nobody answers questions, the gauge becomes the
// tile's percentage, and the first error is the board's failure reason.
class StationHost : public TaskHost
{
public:
    StationHost(bool forceFuses, std::function<void(int)> percent)
        : m_bForceFuses(forceFuses), m_percent(std::move(percent))
    {
    }

    void AddLine(LogKind kind, const wxString& text) override
    {
        if (kind == LogKind::Error && m_firstError.empty())
            m_firstError = text;
    }
    void AddBanner(LogKind, const wxString&) override {}
    void SetGaugeRange(int range) override { m_range = range; }
    void SetGaugeValue(int value) override
    {
        const int percent = m_range > 0 ? std::clamp(value * 100 / m_range, 0, 100) : 0;
        if (percent != m_shown)
            m_percent(m_shown = percent);
    }
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    // The one question, a chip that is not the job's: no, and its last
    // line ("found ..., selected ...") is the reason.
    bool AskYesNo(const wxString& question, const wxString&) override
    {
        if (m_firstError.empty())
            m_firstError = question.AfterLast('\n');
        return false;
    }
    bool ConfirmFuseRisk(const wxString&, const wxString& reason) override
    {
        if (!m_bForceFuses && m_firstError.empty())
            m_firstError = reason;
        return m_bForceFuses;
    }

    const wxString& FirstError() const { return m_firstError; }

private:
    const bool m_bForceFuses;
    std::function<void(int)> m_percent;
    wxString m_firstError;
    int m_range = 0;
    int m_shown = -1;
};

// The driver's own error lines of this thread are kept, not printed from
// a thread the terminal or window does not expect them from.
class ThreadLog : public wxLog
{
public:
    const wxString& First() const { return m_first; }
    void Forget() { m_first.clear(); }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Error && m_first.empty())
            m_first = text;
    }

private:
    wxString m_first;
};

// This thread's log, when it has one of its own.
thread_local ThreadLog* t_log = nullptr;
}

std::string CheckJob(const ProductionJob& job, const CAVRChip& chip)
{
    if (job.flash.size() != FLASH_IMAGE_SIZE || job.eeprom.size() != EEPROM_IMAGE_SIZE)
        return "the job has no images";
    if (chip.m_nFlashSize > FLASH_IMAGE_SIZE || chip.m_nEEPROMSize > EEPROM_IMAGE_SIZE)
        return "unsupported chip " + Utf8(chip.m_strName);
    // Every board would only be erased.
    if (job.writeFlash && std::all_of(job.flash.begin(), job.flash.begin() + chip.m_nFlashSize,
                                      [](uint8_t b) { return b == 0xFF; }))
        return "the flash image is blank: load the firmware before a production run";
    if ((job.writeEEPROM || (job.serial && job.serialInEEPROM)) && chip.m_nEEPROMSize == 0)
        return Utf8(chip.m_strName) + " has no EEPROM";
    if (job.serial)
    {
        const uint64_t size = job.serialInEEPROM ? chip.m_nEEPROMSize : chip.m_nFlashSize;
        if (uint64_t(job.serialAddress) + LargestSerial(job.serialFormat) > size)
            return "the serial number at " + std::to_string(job.serialAddress) + " does not fit the " +
                   (job.serialInEEPROM ? "EEPROM" : "flash") + " of " + Utf8(chip.m_strName);
        // Over the program (its reset vector at 0, say) it would leave every
        // board broken, each with its own number.
        const auto begin = job.flash.begin() + (job.serialInEEPROM ? 0 : job.serialAddress);
        const auto end =
            job.serialInEEPROM ? begin : begin + static_cast<std::ptrdiff_t>(LargestSerial(job.serialFormat));
        if (std::any_of(begin, end, [](uint8_t b) { return b != 0xFF; }))
        {
            char range[48];
            std::snprintf(range, sizeof range, "0x%X to 0x%X", job.serialAddress,
                          static_cast<unsigned>(job.serialAddress + (end - begin) - 1));
            return std::string("the serial number at ") + range +
                   " would overwrite data of the flash image: choose an address the image leaves blank";
        }
    }
    return "";
}

ProductionRun::ProductionRun(ProductionJob job, const CAVRChipArray& chips, const wxString& chipsFile,
                             std::vector<std::string> ports, SerialNumbers* serials, ProductionLog* log)
    : m_job(std::move(job)), m_chips(chips), m_chipsFile(chipsFile), m_serials(serials), m_log(log)
{
    // The images as loaded, before a board's serial number goes in.
    const CAVRChip& chip = m_chips[m_job.chip];
    auto digest = [](const std::vector<uint8_t>& image, uint32_t size) {
        Sha256 sha;
        sha.Update(image.data(), std::min<size_t>(size, image.size()));
        return sha.FinishHex();
    };
    if (m_job.writeFlash)
        m_flashSha256 = digest(m_job.flash, chip.m_nFlashSize);
    if (m_job.writeEEPROM)
        m_eepromSha256 = digest(m_job.eeprom, chip.m_nEEPROMSize);
    const struct
    {
        const char* name;
        bool written;
        uint8_t value;
    } fuses[] = {{"low", m_job.writeLowFuse, m_job.lowFuse},
                 {"high", m_job.writeHighFuse, m_job.highFuse},
                 {"ext", m_job.writeExtFuse, m_job.extFuse},
                 {"lock", m_job.writeLockByte, m_job.lockByte}};
    for (const auto& fuse : fuses)
        if (fuse.written)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%s%s=%02X", m_fuses.empty() ? "" : " ", fuse.name, fuse.value);
            m_fuses += text;
        }
    for (const std::string& port : ports)
    {
        ProgrammerTile tile;
        tile.port = port;
        m_tiles.push_back(tile);
    }
}

ProductionRun::~ProductionRun()
{
    Stop();
    Wait();
}

void ProductionRun::Start()
{
    m_start = std::chrono::steady_clock::now();
    m_running = static_cast<int>(m_tiles.size());
    for (size_t i = 0; i < m_tiles.size(); ++i)
        m_threads.emplace_back(&ProductionRun::Work, this, i);
}

void ProductionRun::Wait()
{
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

std::vector<ProgrammerTile> ProductionRun::Tiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiles;
}

std::string ProductionRun::StopReason() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopReason;
}

ProductionTotals ProductionRun::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ProductionTotals totals;
    for (const ProgrammerTile& tile : m_tiles)
    {
        totals.passed += tile.passed;
        totals.failed += tile.failed;
        totals.lost += tile.state == ProgrammerTile::State::Lost;
    }
    const auto end = m_running == 0 ? m_end : std::chrono::steady_clock::now();
    totals.seconds = std::chrono::duration<double>(end - m_start).count();
    return totals;
}

void ProductionRun::Update(size_t index, const std::function<void(ProgrammerTile&)>& change)
{
    ProgrammerTile copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_tiles[index]);
        copy = m_tiles[index];
    }
    if (m_listener)
        m_listener(index, copy);
}

bool ProductionRun::Ending() const
{
    return m_stop || (m_limit && m_claimed >= m_limit);
}

bool ProductionRun::ClaimBoard()
{
    unsigned claimed = m_claimed;
    do
    {
        if (m_stop || (m_limit && claimed >= m_limit))
            return false;
    } while (!m_claimed.compare_exchange_weak(claimed, claimed + 1));
    return true;
}

void ProductionRun::StopFor(const std::string& reason)
{
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopReason.empty())
        m_stopReason = reason;
}

void ProductionRun::Pause() const
{
    // In short steps, so Stop is not kept waiting by a long interval.
    const auto until = std::chrono::steady_clock::now() + m_poll;
    while (!Ending() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(m_poll, std::chrono::milliseconds(20)));
}

ProductionRun::Poll ProductionRun::LookForBoard(ProgrammingSession& session)
{
    Programmer& prog = session.Programmer();
    if (!prog.Open())
        return Poll::Lost;
    // The clock the settings fix, or the one the last board settled on; before
    // the first board 187.5 kHz, which a chip on its factory clock (1 MHz)
    // still hears, so a fresh board is not taken for an empty socket.
    int option = m_job.settings.nISPClock ? m_job.settings.nISPClock : session.ClockMemory().option;
    if (!option)
        option = kFirstLookClock;
    if (prog.Abilities().ispClock)
        prog.SetISPClock(option);
    const bool answered = prog.EnterProgramming();
    const bool transferFailed = !answered && prog.LastResult() < 0;
    prog.LeaveProgramming();
    prog.Close();
    if (transferFailed)
        return Poll::Lost;
    return answered ? Poll::Board : Poll::NoBoard;
}

void ProductionRun::Work(size_t index)
{
    // Without the library initialised every thread counts as the main one
    // and keeps the process's log target.
    const bool ownLog = !wxThread::IsMain();
    if (ownLog)
        wxLog::SetThreadActiveTarget(t_log = new ThreadLog);
    ProgrammingSession session;
    session.SetChipDatabase(m_chips, m_chipsFile);
    session.SelectChip(m_job.chip);
    session.SetPort(m_tiles[index].port);

    bool first = true;
    bool sawNone = false;
    bool lost = false;
    while (!Ending())
    {
        const Poll poll = LookForBoard(session);
        if (poll == Poll::Lost)
        {
            lost = true;
            break;
        }
        if (poll == Poll::NoBoard)
            sawNone = true;
        if (poll == Poll::Board && (first || sawNone))
        {
            first = sawNone = false;
            if (!ClaimBoard())
                break;
            if (!DoBoard(index, session))
            {
                lost = true;
                break;
            }
            continue;
        }
        if (poll == Poll::Board)
            first = false;
        Pause();
    }
    Update(index, [lost](ProgrammerTile& tile) {
        tile.state = lost ? ProgrammerTile::State::Lost : ProgrammerTile::State::Stopped;
        tile.percent = 0;
        if (lost)
            tile.reason = "programmer lost";
    });
    if (ownLog)
        delete wxLog::SetThreadActiveTarget(nullptr);
    t_log = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_running == 0)
        m_end = std::chrono::steady_clock::now();
}

bool ProductionRun::DoBoard(size_t index, ProgrammingSession& session)
{
    const auto started = std::chrono::steady_clock::now();
    BoardRecord record;
    record.programmer = m_tiles[index].port;

    std::string failure;
    std::vector<uint8_t> serialBytes;
    StoredBoard stored;
    if (m_store)
    {
        stored.time = StoreTimeNow();
        stored.station = m_job.station;
        stored.programmerKind = m_job.programmerKind;
        stored.programmerPort = record.programmer;
        if (const auto serial = m_job.programmerSerials.find(record.programmer); serial != m_job.programmerSerials.end())
            stored.programmerSerial = serial->second;
        stored.operatorName = m_job.operatorName;
        stored.lot = m_job.lot;
        stored.chip = Utf8(m_chips[m_job.chip].m_strName);
        stored.flashSha256 = m_flashSha256;
        stored.eepromSha256 = m_eepromSha256;
        stored.fuses = m_fuses;
        // The number is taken in the transaction that records the board, so
        // no board is programmed that the store does not know of.
        const bool scanned = m_job.serial && m_serialSource;
        uint32_t code = 0;
        if (scanned && !m_serialSource(code, failure))
        {
            StopFor(failure);
            stored.id = 0;
        }
        else if (scanned && !(stored.serial = code, m_store->Begin(stored, false, failure)))
        {
            StopFor(wxString::Format(_("The production store cannot record a board (%s): the run stopped before "
                                       "the next board."),
                                     wxString::FromUTF8(failure))
                        .utf8_string());
            stored.id = 0;
        }
        else if (scanned)
        {
            record.serial = m_job.serialFormat.Text(*stored.serial);
            m_job.serialFormat.Encode(*stored.serial, serialBytes);
        }
        else if (!m_store->Begin(stored, m_job.serial, failure))
        {
            StopFor(wxString::Format(_("The production store cannot record a board (%s): the run stopped before "
                                       "the next board."),
                                     wxString::FromUTF8(failure))
                        .utf8_string());
            stored.id = 0;
        }
        else if (stored.serial)
        {
            record.serial = m_job.serialFormat.Text(*stored.serial);
            if (!m_job.serialFormat.Encode(*stored.serial, serialBytes))
                failure = "serial number " + record.serial + " does not fit the format";
        }
    }
    else if (m_job.serial)
    {
        uint32_t number = 0;
        if (!m_serials || !m_serials->Take(number, failure))
        {
            // Without numbers no board can be done right: the run ends.
            Stop();
            if (failure.empty())
                failure = "no serial numbers";
        }
        else
        {
            record.serial = m_job.serialFormat.Text(number);
            if (!m_job.serialFormat.Encode(number, serialBytes))
                failure = "serial number " + record.serial + " does not fit the format";
        }
    }
    Update(index, [&](ProgrammerTile& tile) {
        tile.state = ProgrammerTile::State::Programming;
        tile.percent = 0;
        tile.reason.clear();
        tile.serial = record.serial;
    });

    bool passed = false;
    bool lost = false;
    if (failure.empty())
    {
        std::memcpy(session.Flash(), m_job.flash.data(), FLASH_IMAGE_SIZE);
        std::memcpy(session.EEPROM(), m_job.eeprom.data(), EEPROM_IMAGE_SIZE);
        if (!serialBytes.empty())
            std::copy(serialBytes.begin(), serialBytes.end(),
                      (m_job.serialInEEPROM ? session.EEPROM() : session.Flash()) + m_job.serialAddress);
        const bool flash = m_job.writeFlash || (m_job.serial && !m_job.serialInEEPROM);
        const bool eeprom = m_job.writeEEPROM || (m_job.serial && m_job.serialInEEPROM);
        const bool fuses = m_job.writeLowFuse || m_job.writeHighFuse || m_job.writeExtFuse || m_job.writeLockByte;
        // Written memories are verified whatever the settings say.
        uint32_t tasks = 0;
        if (flash)
            tasks |= TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_VERIFY_FLASH;
        if (eeprom)
            tasks |= TASK_WRITE_EEPROM | TASK_VERIFY_EEPROM;
        if (fuses)
            tasks |= TASK_WRITE_FUSES;
        TaskRequest request = session.Request(tasks);
        request.m_nLowFuse = m_job.lowFuse;
        request.m_nHighFuse = m_job.highFuse;
        request.m_nExtFuse = m_job.extFuse;
        request.m_nLockByte = m_job.lockByte;
        request.m_bWriteLowFuse = m_job.writeLowFuse;
        request.m_bWriteHighFuse = m_job.writeHighFuse;
        request.m_bWriteExtFuse = m_job.writeExtFuse;
        request.m_bWriteLockByte = m_job.writeLockByte;

        Settings settings = m_job.settings;
        settings.strProgrammerPort = m_tiles[index].port;
        StationHost host(m_job.forceFuses, [&](int percent) {
            Update(index, [percent](ProgrammerTile& tile) { tile.percent = percent; });
        });
        if (t_log)
            t_log->Forget();
        passed = session.Run(request, host, settings) && !request.m_bStepSkipped;
        // A transfer that failed is the programmer's fault, not the board's.
        lost = !passed && session.Programmer().LastResult() < 0;
        if (request.m_nSignature)
            record.signature = Utf8(FormatSignature(request.m_nSignature));
        if (!passed)
            failure = Utf8(host.FirstError().empty() && t_log ? t_log->First() : host.FirstError());
        if (!passed && failure.empty())
            failure = "failed";
    }

    record.time = LocalTime();
    record.passed = passed;
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    record.reason = failure;
    // A number given to a failed board is used up, never given again.
    if (!passed && !record.serial.empty())
        record.serial += " (spoilt)";
    if (m_store && stored.id)
    {
        stored.signature = record.signature;
        stored.serialText = stored.serial ? m_job.serialFormat.Text(*stored.serial) : "";
        stored.result = passed ? "PASS" : "FAIL";
        stored.spoilt = !passed && stored.serial.has_value();
        stored.reason = failure;
        stored.seconds = record.seconds;
        std::string storeError;
        if (!m_store->Finish(stored, storeError))
            StopFor(wxString::Format(_("The production store did not take the result of a board (%s): the run "
                                       "stopped before the next board."),
                                     wxString::FromUTF8(storeError))
                        .utf8_string());
    }
    std::string logError;
    if (m_log && !m_log->Append(record, &logError))
    {
        // A board nobody can trace: no further board is begun.
        Stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopReason.empty())
            m_stopReason = wxString::Format(_("The production log cannot be written (%s): the run stopped before the "
                                              "next board."),
                                            wxString::FromUTF8(logError))
                               .utf8_string();
    }
    Update(index, [&](ProgrammerTile& tile) {
        tile.state = passed ? ProgrammerTile::State::Pass : ProgrammerTile::State::Fail;
        tile.percent = passed ? 100 : tile.percent;
        tile.reason = failure;
        (passed ? tile.passed : tile.failed)++;
    });
    return !lost;
}
