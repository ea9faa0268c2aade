#include "ProduceCommand.h"

#include <cstring>
#include <mutex>
#include <thread>

#include <wx/confbase.h>
#include <wx/filename.h>

#include "CliCommands.h"
#include "StopOnInterrupt.h"
#include "chips/ChipDatabase.h"
#include "hex/MemoryFile.h"
#include "misc/FileNames.h"
#include "production/ProductionLog.h"
#include "production/ProductionRun.h"
#include "production/ProductionSetup.h"
#include "production/ProductionStore.h"
#include "production/SerialNumbers.h"
#include "programmer/ProgrammerSearch.h"
#include "session/ProgrammingSession.h"
#include "settings/ConfigStore.h"
#include "settings/ProjectFile.h"
#include "tasks/TaskRequest.h"

namespace
{
std::string Narrow(const wxString& text)
{
    return std::string(text.fn_str());
}

int Fail(std::FILE* err, int status, const std::string& reason)
{
    std::fprintf(err, "vornix-avr-cli: %s\n", reason.c_str());
    return status;
}

const char* StateWord(ProgrammerTile::State state)
{
    switch (state)
    {
    case ProgrammerTile::State::Waiting:
        return "waiting";
    case ProgrammerTile::State::Programming:
        return "programming";
    case ProgrammerTile::State::Pass:
        return "PASS";
    case ProgrammerTile::State::Fail:
        return "FAIL";
    case ProgrammerTile::State::Lost:
        return "LOST";
    case ProgrammerTile::State::Stopped:
        return "stopped";
    }
    return "";
}

// Loads one image of the job; empty when it loaded.
std::string LoadImage(const wxString& file, FileMemory memory, std::vector<uint8_t>& image, const CAVRChip& chip)
{
    const uint32_t size = memory == FileMemory::Flash ? chip.m_nFlashSize : chip.m_nEEPROMSize;
    const MemoryFileLoad load = LoadMemoryFile(file, memory, image.data(), size, &chip);
    if (!load.reason.empty())
        return Narrow(file + ": " + load.reason);
    switch (load.result)
    {
    case HEX_LOAD_OK:
        return "";
    case HEX_LOAD_NOT_FOUND:
        return Narrow(file + ": " + _("Hex File NOT Found !"));
    case HEX_LOAD_CORRUPT:
        return Narrow(file + ": " + _("Corrupt HEX file"));
    case HEX_LOAD_TOO_LARGE:
        return Narrow(file + ": " + (memory == FileMemory::Flash
                                         ? _("This HEX file is too large for selected AVR Microcontroller")
                                         : _("This HEX file is too large for selected AVR Microcontroller's EEPROM Memory")));
    }
    return "cannot load";
}

// The job from the project (or the options), with the settings it runs by.
int BuildJob(const CliOptions& options, const ProgrammingSession& session, const Project* project,
             ProductionJob& job, std::FILE* err)
{
    const CAVRChip& chip = *session.SelectedChip();
    job.flash.assign(FLASH_IMAGE_SIZE, 0xFF);
    job.eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
    wxString flashFile = options.flashFile.empty() ? wxString() : FileNameFromArgument(options.flashFile);
    wxString eepromFile = options.eepromFile.empty() ? wxString() : FileNameFromArgument(options.eepromFile);
    if (project && flashFile.empty() && eepromFile.empty())
    {
        flashFile = project->flashFile;
        eepromFile = project->eepromFile;
    }
    if (flashFile.empty() && eepromFile.empty())
        return Fail(err, CLI_BAD_INPUT, "produce needs --flash FILE or --eeprom FILE, or a project that names them");
    if (!eepromFile.empty() && chip.m_nEEPROMSize == 0)
        return Fail(err, CLI_BAD_INPUT, Narrow(chip.m_strName) + " has no EEPROM");
    if (!flashFile.empty())
        if (const std::string reason = LoadImage(flashFile, FileMemory::Flash, job.flash, chip); !reason.empty())
            return Fail(err, CLI_BAD_INPUT, reason);
    if (!eepromFile.empty())
        if (const std::string reason = LoadImage(eepromFile, FileMemory::EEPROM, job.eeprom, chip); !reason.empty())
            return Fail(err, CLI_BAD_INPUT, reason);
    job.writeFlash = !flashFile.empty();
    job.writeEEPROM = !eepromFile.empty();

    LoadSettings(job.settings);
    if (project)
    {
        const bool present[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse, chip.m_bLockByte};
        uint8_t* const values[] = {&job.lowFuse, &job.highFuse, &job.extFuse, &job.lockByte};
        bool* const flags[] = {&job.writeLowFuse, &job.writeHighFuse, &job.writeExtFuse, &job.writeLockByte};
        for (size_t i = 0; i < 4; ++i)
            if (project->fuses[i].write && present[i] && project->fuses[i].value)
            {
                *values[i] = *project->fuses[i].value;
                *flags[i] = true;
            }
        if (project->ispClock)
            job.settings.nISPClock = *project->ispClock;
    }
    if (options.ispClock)
        job.settings.nISPClock = *options.ispClock;
    job.forceFuses = options.forceFuses;

    if (options.serialStart || options.serialFromStdin)
    {
        std::string error;
        if (!SerialFormat::Parse(options.serialFormat, job.serialFormat, error))
            return Fail(err, CLI_BAD_INPUT, error);
        job.serial = true;
        job.serialAddress = *options.serialAddress;
        job.serialInEEPROM = *options.serialInEEPROM;
    }
    if (const std::string problem = CheckJob(job, chip); !problem.empty())
        return Fail(err, CLI_BAD_INPUT, problem);
    return CLI_OK;
}

// The log: --log, else beside the project, else here.
wxString LogFile(const CliOptions& options)
{
    if (!options.logFile.empty())
        return FileNameFromArgument(options.logFile);
    return DefaultProductionLog(options.project.empty() ? wxString() : FileNameFromArgument(options.project));
}
}

int RunProduceCommand(const CliOptions& options, const wxString& chipDatabase, std::FILE* out, std::FILE* err)
{
    ProgrammingSession session;
    if (!session.LoadChipDatabase(chipDatabase))
        return Fail(err, CLI_BAD_INPUT, Narrow("cannot read the chip database " + chipDatabase));
    std::optional<Project> project;
    if (!options.project.empty())
    {
        const wxString file = FileNameFromArgument(options.project);
        wxString reason;
        project.emplace();
        if (!LoadProject(file, *project, reason))
            return Fail(err, CLI_BAD_INPUT, Narrow(file + ": " + reason));
    }
    // The chip: --chip, the project's, or the one selected in the program.
    std::string chipName = options.chip;
    if (chipName.empty() && project)
        chipName = std::string(project->chip.utf8_str());
    size_t index = 0;
    if (chipName.empty())
    {
        std::unique_ptr<wxConfigBase> store = OpenConfigStore();
        if (!store->HasEntry("/State/SelectedChip"))
            return Fail(err, CLI_BAD_INPUT, "produce needs a chip: --chip NAME or --project FILE");
        index = ValidChipIndex(store->Read("/State/SelectedChip", 0L), session.Chips().GetCount());
    }
    else if (!session.FindChip(chipName, index))
        return Fail(err, CLI_BAD_INPUT, "unknown chip \"" + chipName + "\" (\"vornix-avr-cli chips\" lists them)");
    session.SelectChip(index);

    ProductionJob job;
    job.chip = index;
    if (const int status = BuildJob(options, session, project ? &*project : nullptr, job, err))
        return status;

    std::vector<std::string> ports;
    if (options.port)
        ports.push_back(*options.port);
    else
        for (const ProgrammerPort& found : FindProgrammers())
        {
            ports.push_back(PortToRemember(found));
            job.programmerSerials[ports.back()] = found.serial;
        }
    if (ports.empty())
        return Fail(err, CLI_TASK_FAILED, "no USBasp attached");

    const wxString logFile = LogFile(options);
    std::string error;
    // The store first: a run refused by it leaves the log alone. Every
    // board is recorded there and takes its number from it, so stations and
    // processes on one store never give a number twice.
    std::unique_ptr<ProductionStore> store =
        OpenStoreFor(!options.db.empty() || !project ? options.db : project->productionStore, Narrow(logFile),
                     Narrow(SerialNumberFile(logFile)), error);
    if (!store)
        return Fail(err, CLI_BAD_INPUT, error);
    if (job.serial && !options.serialFromStdin)
    {
        SerialPlan plan;
        plan.start = *options.serialStart;
        plan.step = options.serialStep;
        plan.largest = job.serialFormat.Largest();
        if (!store->Plan(plan, error))
            return Fail(err, CLI_BAD_INPUT, error);
    }
    job.station = options.station.empty() ? DefaultStationName() : options.station;
    job.operatorName = options.operatorName;
    job.lot = options.lot;
    ProductionLog log;
    if (!log.Open(Narrow(logFile), error))
        return Fail(err, CLI_BAD_INPUT, error);

    std::mutex printing;
    ProductionRun run(job, session.Chips(), chipDatabase, ports, nullptr, &log);
    run.SetStore(store.get());
    std::mutex scanning;
    if (options.serialFromStdin)
        // A code a line, as a keyboard-wedge scanner types it; a code refused
        // is said on the error output and the next one read.
        run.SetSerialSource([&](uint32_t& number, std::string& why) {
            std::lock_guard<std::mutex> lock(scanning);
            char line[256];
            while (std::fgets(line, sizeof line, stdin))
            {
                std::string code(line);
                while (!code.empty() && std::strchr(" \t\r\n", code.back()))
                    code.pop_back();
                if (code.empty())
                    continue;
                std::string refused;
                RecordFilter filter;
                std::vector<StoredBoard> recorded;
                if (job.serialFormat.Scan(code, number, refused))
                {
                    filter.serial = number;
                    if (!store->Query(filter, recorded, why))
                        return false;
                    if (recorded.empty())
                        return true;
                    refused = "serial number " + std::to_string(number) + " is already recorded";
                }
                std::lock_guard<std::mutex> print(printing);
                std::fprintf(err, "vornix-avr-cli: %s; scan another code\n", refused.c_str());
                std::fflush(err);
            }
            why = "no more serial numbers on standard input";
            return false;
        });
    if (options.boards)
        run.SetBoardLimit(options.boards);
    // One line when a programmer's state changes, not per percent.
    std::vector<std::optional<ProgrammerTile::State>> printed(ports.size());
    run.SetListener([&](size_t programmer, const ProgrammerTile& tile) {
        std::lock_guard<std::mutex> lock(printing);
        if (printed[programmer] == tile.state)
            return;
        printed[programmer] = tile.state;
        std::string line = tile.port + ": " + StateWord(tile.state);
        if (!tile.serial.empty() && tile.state != ProgrammerTile::State::Stopped)
            line += " " + tile.serial;
        if (!tile.reason.empty() && tile.state != ProgrammerTile::State::Pass)
            line += " - " + tile.reason;
        if (!options.quiet || tile.state == ProgrammerTile::State::Fail || tile.state == ProgrammerTile::State::Lost)
            std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    });

    // The first Ctrl-C stops after the boards in hand, which may take a
    // while; a second one ends the program at once.
    StopOnInterrupt interrupt;
    std::fprintf(out, "producing %s on %zu programmer(s); log %s\n", Narrow(session.SelectedChip()->m_strName).c_str(),
                 ports.size(), Narrow(logFile).c_str());
    std::fflush(out);
    run.Start();
    bool stopping = false;
    while (!run.Finished())
    {
        if (interrupt.Stopped() && !stopping)
        {
            stopping = true;
            run.Stop();
            std::lock_guard<std::mutex> lock(printing);
            std::fprintf(out, "stopping after the boards being programmed; Ctrl-C again quits at once\n");
            std::fflush(out);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.Wait();

    const ProductionTotals totals = run.Totals();
    std::fprintf(out, "passed %u, failed %u, programmers lost %u, %.0f boards per hour\n", totals.passed,
                 totals.failed, totals.lost, totals.BoardsPerHour());
    std::fflush(out);
    if (const std::string reason = run.StopReason(); !reason.empty())
        return Fail(err, CLI_TASK_FAILED, reason);
    return totals.failed || totals.lost ? CLI_TASK_FAILED : CLI_OK;
}
