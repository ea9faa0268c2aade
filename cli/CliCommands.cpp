#include "CliCommands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <wx/confbase.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <nlohmann/json.hpp>

#include "CliTools.h"
#include "ConsoleFiles.h"
#include "ConsoleHost.h"
#include "FuseListing.h"
#include "ProduceCommand.h"
#include "RecordsCommand.h"
#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockSafety.h"
#include "Fuse/FuseSafety.h"
#include "ProgrammerListing.h"
#include "chips/ChipDatabase.h"
#include "chips/ChipDetection.h"
#include "chips/PartIds.h"
#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "hex/InputFile.h"
#include "hex/MemoryFile.h"
#include "misc/FileNames.h"
#include "programmer/ArduinoBootloader.h"
#include "programmer/WiringBootloader.h"
#include "programmer/DUZAvid.h"
#include "session/ProgrammingSession.h"
#include "settings/ConfigStore.h"
#include "settings/ProjectFile.h"
#include "settings/Settings.h"
#include "tasks/ChipBackup.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskRequest.h"

namespace
{
class CommandRun
{
public:
    CommandRun(const CliOptions& options, std::FILE* out, std::FILE* err, bool progressBar)
        : m_opt(options), m_data(out), m_out(out), m_err(err), m_bProgressBar(progressBar)
    {
        if (ReadsToStandardOutput())
            m_out = err;
        // The object is the output; the log is left out as with --quiet.
        if (m_opt.json)
            m_opt.quiet = true;
        // One task per run: each starts the automatic clock at the fastest.
        m_session.RememberIspClock(false);
    }

    // Runs the command; when it reached the chip, ends with one banner that
    // matches its exit status.
    int Run(const wxString& chipDatabase);

private:
    int RunCommand(const wxString& chipDatabase);
    // What can be checked of the files before the chip is known: the input
    // exists and reads, the output can be written.
    int CheckFilesFirst();
    void PrintBanner(int status);
    int ListChips(size_t selected);
    int DetectChip(size_t& index);
    int Convert();
    int ReadMemory();
    int WriteMemory();
    int VerifyMemory();
    int Backup();
    int Restore();
    int ApplyProject();
    int PrintAvrdudeArguments();
    int TakeProjectFuses(TaskRequest& request);
    int TakeFileFuses(TaskRequest& request);
    int ReadFuses();
    int WriteFuses();
    int ShowFuses();
    FuseBytes GivenFuses() const;
    int RunTask(uint32_t tasks, TaskRequest& request);

    int Fail(int status, const wxString& reason)
    {
        if (m_strError.empty())
            m_strError = reason;
        // File names in the reason come out as the system gave them.
        std::fprintf(m_err, "vornix-avr-cli: %s\n", static_cast<const char*>(reason.mb_str(*wxConvFileName)));
        return status;
    }

    bool IsFlash() const { return m_opt.memory != CliMemory::EEPROM; }
    uint8_t* Image() { return IsFlash() ? m_session.Flash() : m_session.EEPROM(); }
    uint32_t MemorySize() const { return IsFlash() ? m_pChip->m_nFlashSize : m_pChip->m_nEEPROMSize; }
    int CheckMemory();
    int LoadInput(const std::string& path);
    // The output file: checked before the work, written after it, both
    // through the program's one save.
    int CheckOutput(const wxString& file);
    int SaveOutput(const wxString& file);

    // Standard output for the data of "read ... -"; the log then goes to the
    // error output, so the data stay whole.
    bool ReadsToStandardOutput() const
    {
        return m_opt.command == CliCommand::ReadMemory && StandsForStandardOutput(m_opt.file);
    }

    // A copy: a project file fills in what the command line leaves out.
    CliOptions m_opt;
    std::FILE* m_data = nullptr;
    StandardInputFile m_stdin;
    // For --json: the first failure's reason and the last task's request.
    wxString m_strError;
    std::optional<TaskRequest> m_lastRequest;
    void PrintJson(int status) const;
    std::optional<Project> m_project;
    std::FILE* m_out;
    std::FILE* m_err;
    const bool m_bProgressBar;
    // The chip database, the selected chip, the images and the driver.
    ProgrammingSession m_session;
    const CAVRChip* m_pChip = nullptr;
    std::optional<AvrElfImage> m_elf; // the input, when it is an ELF file
    bool m_eepromFromProject = false;
    bool m_bChipTouched = false;
    bool m_bAborted = false;
    // The fuse check stopped the command before the chip was changed: the
    // user's input was refused, the chip did not fail.
    bool m_bFusesRefused = false;
};

// The chip the program has selected, with the program's own rule for an
// index that does not fit the list; false when the program never stored one.
bool SelectedChipIndex(size_t chipCount, size_t& index)
{
    std::unique_ptr<wxConfigBase> store = OpenConfigStore();
    index = ValidChipIndex(store->Read("/State/SelectedChip", 0L), chipCount);
    return store->HasEntry("/State/SelectedChip");
}

bool UsesProgrammer(CliCommand command)
{
    return command != CliCommand::Chips && command != CliCommand::Convert && command != CliCommand::Help &&
           command != CliCommand::AvrdudeArgs &&
           command != CliCommand::Programmers;
}

bool FolderExists(const std::string& path)
{
    const wxString folder = wxFileName(FileNameFromArgument(path)).GetPath();
    return folder.empty() || wxDirExists(folder);
}

// A link whose file does not exist and whose folder does not either: the
// save through it would fail only after the chip was read.
bool DanglingLink(const wxString& path)
{
    struct stat info;
    const std::string name(path.fn_str());
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || stat(name.c_str(), &info) == 0)
        return false;
    char target[4096];
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length < 0)
        return true;
    target[length] = '\0';
    wxFileName file(wxString(target, *wxConvFileName));
    if (file.IsRelative())
        file.MakeAbsolute(wxFileName(path).GetPath());
    return !wxDirExists(file.GetPath());
}
}

// The project's chip, ISP clock and files stand in for options not given.
int CommandRun::ApplyProject()
{
    if (m_opt.project.empty())
        return CLI_OK;
    const wxString file = FileNameFromArgument(m_opt.project);
    Project project;
    wxString reason;
    if (!LoadProject(file, project, reason))
        return Fail(CLI_BAD_INPUT, file + ": " + reason);
    if (m_opt.chip.empty())
        m_opt.chip = std::string(project.chip.utf8_str());
    if (!m_opt.ispClock && project.ispClock)
        m_opt.ispClock = project.ispClock;
    if (m_opt.file.empty() && (m_opt.command == CliCommand::WriteMemory || m_opt.command == CliCommand::VerifyMemory))
    {
        const wxString& named = m_opt.memory == CliMemory::EEPROM ? project.eepromFile : project.flashFile;
        if (named.empty())
            return Fail(CLI_BAD_INPUT, file + ": the project names no " +
                                           (m_opt.memory == CliMemory::EEPROM ? "EEPROM" : "flash") + " file");
        m_opt.file = std::string(named.fn_str());
    }
    m_project = project;
    return CLI_OK;
}

int CommandRun::Run(const wxString& chipDatabase)
{
    if (m_opt.json && ReadsToStandardOutput())
        return Fail(CLI_BAD_INPUT, "--json prints on standard output, which the read would write to; name a file");
    // Standard input is read once, whole, before anything else.
    if (m_opt.file == "-" && (m_opt.command == CliCommand::WriteMemory || m_opt.command == CliCommand::VerifyMemory))
    {
        wxString reason;
        if (!m_stdin.Take(stdin, reason))
            return Fail(CLI_BAD_INPUT, reason);
        m_opt.file = std::string(m_stdin.Path().fn_str());
    }
    const int status = RunCommand(chipDatabase);
    if (m_bChipTouched)
        PrintBanner(status);
    if (m_opt.json)
        PrintJson(status);
    return status;
}

void CommandRun::PrintJson(int status) const
{
    using nlohmann::json;
    static const std::map<CliCommand, const char*> names = {
        {CliCommand::ReadMemory, "read"},     {CliCommand::ReadFuses, "read"},   {CliCommand::WriteMemory, "write"},
        {CliCommand::WriteFuses, "write"},    {CliCommand::VerifyMemory, "verify"}, {CliCommand::Backup, "backup"},
        {CliCommand::Restore, "restore"},     {CliCommand::Erase, "erase"},      {CliCommand::Convert, "convert"},
    };
    const auto utf8 = [](const wxString& text) { return std::string(text.utf8_str()); };
    const auto hex = [](unsigned value, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*X", digits, value);
        return std::string(text);
    };
    json object;
    const auto name = names.find(m_opt.command);
    object["command"] = name == names.end() ? "" : name->second;
    const bool memoryCommand = m_opt.command == CliCommand::ReadMemory || m_opt.command == CliCommand::WriteMemory ||
                               m_opt.command == CliCommand::VerifyMemory || m_opt.command == CliCommand::Convert;
    if (memoryCommand)
        object["memory"] = m_opt.memory == CliMemory::Flash    ? "flash"
                           : m_opt.memory == CliMemory::EEPROM ? "eeprom"
                                                               : "all";
    else if (m_opt.command == CliCommand::ReadFuses || m_opt.command == CliCommand::WriteFuses)
        object["memory"] = "fuses";
    if (!m_opt.file.empty())
        object["file"] = m_stdin.Path().empty() ? m_opt.file : std::string("-");
    if (m_pChip)
        object["chip"] = utf8(m_pChip->m_strName);
    object["status"] = status;
    object["ok"] = status == CLI_OK;
    if (!m_strError.empty())
        object["error"] = utf8(m_strError);
    if (m_pChip && memoryCommand && status == CLI_OK)
    {
        const uint8_t* image = IsFlash() ? m_session.Flash() : m_session.EEPROM();
        uint32_t size = IsFlash() ? m_pChip->m_nFlashSize : m_pChip->m_nEEPROMSize;
        if (m_opt.command != CliCommand::ReadMemory)
            while (size > 0 && image[size - 1] == 0xFF)
                --size;
        object["bytes"] = size;
    }
    json warnings = json::array();
    if (m_lastRequest)
    {
        const TaskRequest& r = *m_lastRequest;
        if (r.m_nSignature)
            object["signature"] = utf8(FormatSignature(r.m_nSignature));
        if (r.m_nTasks & TASK_WRITE_FLASH)
            object["verified"] = r.m_bFlashVerified;
        json mismatches = json::array();
        for (const wxString& line : r.m_DifferenceLines)
            mismatches.push_back(utf8(line));
        object["mismatches"] = mismatches;
        if (r.m_FirstMismatch.found)
            object["first_mismatch"] = {{"memory", r.m_FirstMismatch.flash ? "flash" : "eeprom"},
                                        {"address", r.m_FirstMismatch.address},
                                        {"chip", r.m_FirstMismatch.chip},
                                        {"file", r.m_FirstMismatch.file}};
        if (!r.m_strFuseRisks.empty())
        {
            wxString rest = r.m_strFuseRisks;
            while (!rest.empty())
            {
                const int cut = rest.Find("; ");
                warnings.push_back(utf8(cut == wxNOT_FOUND ? rest : rest.Left(cut)));
                rest = cut == wxNOT_FOUND ? wxString() : rest.Mid(cut + 2);
            }
        }
        json fuses = json::object();
        if (m_opt.command == CliCommand::ReadFuses && r.m_bDataValid && m_pChip)
        {
            if (m_pChip->m_bLowFuse)
                fuses["low"] = hex(r.m_nLowFuse, 2);
            if (m_pChip->m_bHighFuse)
                fuses["high"] = hex(r.m_nHighFuse, 2);
            if (m_pChip->m_bExtFuse)
                fuses["extended"] = hex(r.m_nExtFuse, 2);
            if (m_pChip->m_bLockByte)
                fuses["lock"] = hex(r.m_nLockByte, 2);
            if (m_pChip->m_bCalibration)
                fuses["calibration"] = hex(r.m_nCalibration, 8);
        }
        const char* const words[] = {"low", "high", "extended"};
        for (FuseByte byte : kFuseBytes)
            if (r.m_ReadBackFuses[byte])
                fuses[words[static_cast<int>(byte)]] = hex(*r.m_ReadBackFuses[byte], 2);
        if (!fuses.empty())
            object["fuses"] = fuses;
    }
    object["warnings"] = warnings;
    std::fprintf(m_data, "%s\n", object.dump().c_str());
    std::fflush(m_data);
}

void CommandRun::PrintBanner(int status)
{
    if (m_opt.quiet)
        return;
    wxString banner;
    if (status == CLI_OK)
        banner = _(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y");
    else if (m_bAborted)
        banner = _("* * * T A S K   A B O R T E D * * *");
    else if (m_bFusesRefused)
        banner = _("Fuses not written: the chip was left as it was");
    else
        banner = _("* * * T A S K   F A I L E D ! * * *");
    std::fprintf(m_out, "%s\n", static_cast<const char*>(banner.utf8_str()));
    std::fflush(m_out);
}

int CommandRun::CheckFilesFirst()
{
    switch (m_opt.command)
    {
    case CliCommand::WriteMemory:
    {
        // The largest image the program holds: whether it fits the chip is
        // known once the chip is.
        // A project may name the file; the command reports a missing one.
        if (m_opt.file.empty())
            return CLI_OK;
        std::vector<uint8_t> scratch(IsFlash() ? FLASH_IMAGE_SIZE : EEPROM_IMAGE_SIZE, 0xFF);
        const wxString file = FileNameFromArgument(m_opt.file);
        const MemoryFileLoad load = LoadMemoryFile(file, IsFlash() ? FileMemory::Flash : FileMemory::EEPROM,
                                                   scratch.data(), static_cast<uint32_t>(scratch.size()), nullptr);
        if (!load.reason.empty())
            return Fail(CLI_BAD_INPUT, file + ": " + load.reason);
        switch (load.result)
        {
        case HEX_LOAD_NOT_FOUND:
            return Fail(CLI_BAD_INPUT, file + ": " + _("Hex File NOT Found !"));
        case HEX_LOAD_CORRUPT:
            return Fail(CLI_BAD_INPUT, file + ": " + _("Corrupt HEX file"));
        case HEX_LOAD_TOO_LARGE:
            break;
        case HEX_LOAD_OK:
            if (IsFlash() && ImageBlank(scratch.data(), FLASH_IMAGE_SIZE))
                return Fail(CLI_BAD_INPUT, file + ": " + kNoFlashData);
            break;
        }
        return CLI_OK;
    }
    case CliCommand::ReadMemory:
    {
        if (StandsForStandardOutput(m_opt.file))
            return CLI_OK;
        const wxString file = FileNameFromArgument(m_opt.file);
        if (!OutputFormatOfName(m_opt.file))
            return Fail(CLI_BAD_INPUT, file + ": the name says no file format (.hex, .ihx or .eep for Intel HEX, "
                                              ".srec or .s19 for S-records, .bin for raw bytes; - for standard output)");
        if (!FolderExists(m_opt.file))
            return Fail(CLI_BAD_INPUT, file + ": the folder does not exist");
        if (DanglingLink(file))
            return Fail(CLI_BAD_INPUT, file + ": a link into a folder that does not exist");
        return CheckOutput(file);
    }
    default:
        return CLI_OK;
    }
}

int CommandRun::RunCommand(const wxString& chipDatabase)
{
    if (!m_session.LoadChipDatabase(chipDatabase))
        return Fail(CLI_BAD_INPUT, "cannot read the chip database " + chipDatabase);
    const CAVRChipArray& chips = m_session.Chips();
    if (const int status = ApplyProject())
        return status;

    // Nothing reaches the chip before the files are known to be usable.
    if (const int status = CheckFilesFirst())
        return status;
    size_t index = 0;
    if (m_opt.chip.empty())
    {
        // Nothing chosen here or in the program: the chip on the programmer
        // says what it is.
        if (!SelectedChipIndex(chips.GetCount(), index) && UsesProgrammer(m_opt.command))
            if (const int status = DetectChip(index))
                return status;
    }
    else if (!m_session.FindChip(m_opt.chip, index))
        return Fail(CLI_BAD_INPUT, "unknown chip \"" + wxString::FromUTF8(m_opt.chip) +
                                       "\" (\"vornix-avr-cli chips\" lists them)");
    m_session.SelectChip(index);
    m_pChip = m_session.SelectedChip();

    switch (m_opt.command)
    {
    case CliCommand::Chips:
        return ListChips(index);
    case CliCommand::Programmers:
        return ListProgrammers(m_opt, chips, m_out, m_err);
    case CliCommand::Convert:
        return Convert();
    case CliCommand::ReadMemory:
        return ReadMemory();
    case CliCommand::WriteMemory:
        return WriteMemory();
    case CliCommand::VerifyMemory:
        return VerifyMemory();
    case CliCommand::Backup:
        return Backup();
    case CliCommand::Restore:
        return Restore();
    case CliCommand::AvrdudeArgs:
        return PrintAvrdudeArguments();
    case CliCommand::ReadFuses:
        return ReadFuses();
    case CliCommand::WriteFuses:
        return WriteFuses();
    case CliCommand::ShowFuses:
        return ShowFuses();
    case CliCommand::Erase:
    {
        TaskRequest request;
        return RunTask(TASK_ERASE_CHIP, request);
    }
    case CliCommand::Help:
    case CliCommand::Produce:
    case CliCommand::Records:
    case CliCommand::Uart:
    case CliCommand::Mpu6050:
        break;
    }
    return CLI_OK;
}

int CommandRun::ListChips(size_t selected)
{
    const CAVRChipArray& chips = m_session.Chips();
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const CAVRChip& c = chips[i];
        std::fprintf(m_out, "%c %-16s %-8s flash %6u  eeprom %5u  page %4u  signature %s\n",
                     i == selected ? '*' : ' ', static_cast<const char*>(c.m_strName.utf8_str()),
                     static_cast<const char*>(PartIdOfChip(c.m_strName).utf8_str()), c.m_nFlashSize,
                     c.m_nEEPROMSize, c.m_nPageSize, static_cast<const char*>(FormatSignature(c.m_nSignature).utf8_str()));
    }
    return CLI_OK;
}

// Reads the signature of the chip on the programmer and takes the first chip
// of the database that carries it; the log says which.
int CommandRun::DetectChip(size_t& index)
{
    TaskRequest request;
    if (const int status = RunTask(TASK_DETECT_CHIP, request))
        return status;
    const std::vector<size_t> found = ChipsWithSignature(m_session.Chips(), request.m_nSignature);
    if (found.empty())
        return Fail(CLI_TASK_FAILED, SignatureLine(m_session.Chips(), request.m_nSignature));
    index = found.front();
    return CLI_OK;
}

// The chosen memory must exist on the chip and fit the program's images.
int CommandRun::CheckMemory()
{
    if (!IsFlash() && m_pChip->m_nEEPROMSize == 0)
        return Fail(CLI_BAD_INPUT, m_pChip->m_strName + " has no EEPROM");
    if (MemorySize() > (IsFlash() ? FLASH_IMAGE_SIZE : EEPROM_IMAGE_SIZE))
        return Fail(CLI_BAD_INPUT, wxString::Format(_("Unsupported Chip Description: %s"), m_pChip->m_strName));
    return CLI_OK;
}

// Loads a file into the image of the chosen memory exactly as the
// program's open commands do; "all" takes flash and EEPROM of an ELF file.
int CommandRun::LoadInput(const std::string& path)
{
    if (const int status = CheckMemory())
        return status;
    const wxString file = FileNameFromArgument(path);
    const FileMemory memory = IsFlash() ? FileMemory::Flash : FileMemory::EEPROM;
    const MemoryFileLoad load = LoadMemoryFile(file, memory, Image(), MemorySize(), m_pChip);
    if (!load.reason.empty())
        return Fail(CLI_BAD_INPUT, file + ": " + load.reason);
    m_elf = load.elf;
    if (m_opt.memory == CliMemory::All && m_elf && !m_elf->eeprom.empty())
        std::copy(m_elf->eeprom.begin(), m_elf->eeprom.end(), m_session.EEPROM());
    if (m_opt.memory == CliMemory::All && m_elf && !m_opt.eepromFile.empty())
        return Fail(CLI_BAD_INPUT, file + ": an ELF file brings its own EEPROM; name no EEPROM file after it");
    if (m_opt.memory == CliMemory::All && !m_elf)
    {
        // Flash from this file, EEPROM from the one named after it or the
        // project's EEPROM file.
        if (!m_project && m_opt.eepromFile.empty())
            return Fail(CLI_BAD_INPUT, file + ": write all takes an ELF file (flash and EEPROM in one), or a flash "
                                              "file and an EEPROM file");
        if (!m_opt.eepromFile.empty() && !m_pChip->m_nEEPROMSize)
            return Fail(CLI_BAD_INPUT, m_pChip->m_strName + " has no EEPROM");
        const wxString eepromFile =
            m_opt.eepromFile.empty() ? m_project->eepromFile : FileNameFromArgument(m_opt.eepromFile);
        if (!eepromFile.empty() && m_pChip->m_nEEPROMSize)
        {
            const MemoryFileLoad eeprom = LoadMemoryFile(eepromFile, FileMemory::EEPROM, m_session.EEPROM(),
                                                         m_pChip->m_nEEPROMSize, m_pChip);
            if (eeprom.result != HEX_LOAD_OK)
                return Fail(CLI_BAD_INPUT, eepromFile + ": " +
                                               (!eeprom.reason.empty()                   ? eeprom.reason
                                                : eeprom.result == HEX_LOAD_NOT_FOUND   ? _("Hex File NOT Found !")
                                                : eeprom.result == HEX_LOAD_TOO_LARGE
                                                    ? _("This HEX file is too large for selected AVR "
                                                        "Microcontroller's EEPROM Memory")
                                                    : _("Corrupt HEX file")));
            m_eepromFromProject = true;
        }
    }
    switch (load.result)
    {
    case HEX_LOAD_OK:
        return CLI_OK;
    case HEX_LOAD_NOT_FOUND:
        return Fail(CLI_BAD_INPUT, file + ": " + _("Hex File NOT Found !"));
    case HEX_LOAD_CORRUPT:
        return Fail(CLI_BAD_INPUT, file + ": " + _("Corrupt HEX file"));
    case HEX_LOAD_TOO_LARGE:
        return Fail(CLI_BAD_INPUT,
                    file + ": " +
                        (IsFlash() ? _("This HEX file is too large for selected AVR Microcontroller")
                                   : _("This HEX file is too large for selected AVR Microcontroller's EEPROM Memory")));
    }
    return CLI_BAD_INPUT;
}

int CommandRun::Convert()
{
    const wxString output = FileNameFromArgument(m_opt.output);
    if (const int status = CheckOutput(output))
        return status;
    if (const int status = LoadInput(m_opt.file))
        return status;
    return SaveOutput(output);
}

// Refuses, before any work, an output the save would refuse.
int CommandRun::CheckOutput(const wxString& file)
{
    wxString reason;
    if (!CanSaveHexFile(file, &reason))
        return Fail(CLI_BAD_INPUT, file + ": " + _("Cannot Write to file") + ": " + reason);
    return CLI_OK;
}

int CommandRun::SaveOutput(const wxString& file)
{
    wxString reason;
    if (!SaveHexFile(file, Image(), MemorySize(), &reason))
        return Fail(CLI_TASK_FAILED, file + ": " + _("Cannot Write to file") + ": " + reason);
    return CLI_OK;
}

int CommandRun::WriteMemory()
{
    if (const int status = LoadInput(m_opt.file))
        return status;
    // Nobody is there to answer the window's question: a blank image is no
    // program to write.
    if (IsFlash() && ImageBlank(m_session.Flash(), MemorySize()))
        return Fail(CLI_BAD_INPUT, FileNameFromArgument(m_opt.file) + ": " + kNoFlashData);
    TaskRequest request;
    // As the program's Write Flash: the chip is erased first, except
    // through a bootloader, which erases each page as it writes it.
    const bool erases = m_opt.programmer == CliProgrammer::Usbasp && !m_opt.noErase;
    uint32_t tasks = IsFlash() ? (erases ? TASK_ERASE_CHIP : 0u) | TASK_WRITE_FLASH : TASK_WRITE_EEPROM;
    if (m_opt.memory == CliMemory::All && ((m_elf && !m_elf->eeprom.empty()) || m_eepromFromProject))
        tasks |= TASK_WRITE_EEPROM;
    // write all of a project: its ticked fuses too.
    if (m_opt.memory == CliMemory::All && m_project && !m_opt.fusesFromFile)
    {
        if (const int status = TakeProjectFuses(request))
            return status;
        if (request.m_bWriteLowFuse || request.m_bWriteHighFuse || request.m_bWriteExtFuse || request.m_bWriteLockByte)
            tasks |= TASK_WRITE_FUSES;
    }
    if (m_opt.fusesFromFile)
    {
        if (const int status = TakeFileFuses(request))
            return status;
        tasks |= TASK_WRITE_FUSES;
    }
    return RunTask(tasks, request);
}

// The fuse and lock values of the ELF input, checked as write fuses checks
// typed values.
int CommandRun::TakeFileFuses(TaskRequest& request)
{
    if (!m_elf || (m_elf->fuses.empty() && !m_elf->lock))
        return Fail(CLI_BAD_INPUT, FileNameFromArgument(m_opt.file) + ": the file has no fuse or lock values");
    wxString reason;
    std::vector<uint8_t> flash(FLASH_IMAGE_SIZE), eeprom(EEPROM_IMAGE_SIZE);
    TaskRequest values;
    values.m_pFlash = flash.data();
    values.m_pEEPROM = eeprom.data();
    if (!PrepareRestore(*m_elf, *m_pChip, values, reason))
        return Fail(CLI_BAD_INPUT, FileNameFromArgument(m_opt.file) + ": " + reason);
    // The task judges these against the chip's fuses before it writes any.
    request.m_nLowFuse = values.m_nLowFuse;
    request.m_nHighFuse = values.m_nHighFuse;
    request.m_nExtFuse = values.m_nExtFuse;
    request.m_nLockByte = values.m_nLockByte;
    request.m_bWriteLowFuse = values.m_bWriteLowFuse;
    request.m_bWriteHighFuse = values.m_bWriteHighFuse;
    request.m_bWriteExtFuse = values.m_bWriteExtFuse;
    request.m_bWriteLockByte = values.m_bWriteLockByte;
    return CLI_OK;
}

int CommandRun::TakeProjectFuses(TaskRequest& request)
{
    const bool present[] = {m_pChip->m_bLowFuse, m_pChip->m_bHighFuse, m_pChip->m_bExtFuse, m_pChip->m_bLockByte};
    uint8_t* const values[] = {&request.m_nLowFuse, &request.m_nHighFuse, &request.m_nExtFuse, &request.m_nLockByte};
    bool* const flags[] = {&request.m_bWriteLowFuse, &request.m_bWriteHighFuse, &request.m_bWriteExtFuse,
                           &request.m_bWriteLockByte};
    for (size_t i = 0; i < 4; ++i)
    {
        const Project::Fuse& fuse = m_project->fuses[i];
        if (!fuse.write || !present[i])
            continue;
        *values[i] = *fuse.value;
        *flags[i] = true;
    }
    return CLI_OK;
}

// The command line that programs the project with avrdude.
int CommandRun::PrintAvrdudeArguments()
{
    const wxString partId = PartIdOfChip(m_pChip->m_strName);
    if (partId.empty())
        return Fail(CLI_BAD_INPUT, m_pChip->m_strName + " has no avrdude part id");
    const std::string line = ShellCommandLine("avrdude", AvrdudeArguments(*m_project, std::string(partId.utf8_str())));
    std::fprintf(m_out, "%s\n", line.c_str());
    return CLI_OK;
}

// Compares the chip with the file without writing; every differing range
// is listed, and a difference fails the run.
int CommandRun::VerifyMemory()
{
    if (const int status = LoadInput(m_opt.file))
        return status;
    TaskRequest request;
    return RunTask(IsFlash() ? TASK_VERIFY_FLASH : TASK_VERIFY_EEPROM, request);
}

int CommandRun::Backup()
{
    const wxString file = FileNameFromArgument(m_opt.file);
    if (!FolderExists(m_opt.file))
        return Fail(CLI_BAD_INPUT, file + ": the folder does not exist");
    if (const int status = CheckOutput(file))
        return status;
    if (m_pChip->m_nFlashSize > FLASH_IMAGE_SIZE || m_pChip->m_nEEPROMSize > EEPROM_IMAGE_SIZE)
        return Fail(CLI_BAD_INPUT, wxString::Format(_("Unsupported Chip Description: %s"), m_pChip->m_strName));
    TaskRequest request;
    if (const int status = RunTask(BackupTasks(*m_pChip), request))
        return status;
    if (!request.m_bDataValid)
        return Fail(CLI_TASK_FAILED, _("No Data Read !"));
    wxString reason;
    if (!SaveAvrElf(file, BackupImage(request, *m_pChip), &reason))
        return Fail(CLI_TASK_FAILED, file + ": " + _("Cannot Write to file") + ": " + reason);
    return CLI_OK;
}

// Writes every memory of a backup back, through the same fuse checks as
// write fuses, and verifies flash and EEPROM whatever the settings say.
int CommandRun::Restore()
{
    const wxString file = FileNameFromArgument(m_opt.file);
    bool missing = false;
    if (const wxString problem = InputFileProblem(file, &missing); missing || !problem.empty())
        return Fail(CLI_BAD_INPUT, file + ": " + (missing ? _("Hex File NOT Found !") : problem));
    AvrElfImage image;
    wxString reason;
    if (!ReadAvrElf(file, image, reason))
        return Fail(CLI_BAD_INPUT, file + ": " + reason);
    TaskRequest request;
    request.m_pFlash = m_session.Flash();
    request.m_pEEPROM = m_session.EEPROM();
    const uint32_t tasks = PrepareRestore(image, *m_pChip, request, reason);
    if (!tasks)
        return Fail(CLI_BAD_INPUT, file + ": " + reason);
    return RunTask(tasks, request);
}

int CommandRun::ReadMemory()
{
    if (const int status = CheckMemory())
        return status;
    const wxString file = FileNameFromArgument(m_opt.file);
    if (const int status = CheckFilesFirst())
        return status;

    TaskRequest request;
    if (const int status = RunTask(IsFlash() ? TASK_READ_FLASH : TASK_READ_EEPROM, request))
        return status;
    if (!request.m_bDataValid)
        return Fail(CLI_TASK_FAILED, _("No Data Read !"));
    // Standard output gets Intel HEX; a file the format its name says.
    const OutputFormat format = OutputFormatOfName(m_opt.file).value_or(OutputFormat::IntelHex);
    uint32_t size = MemorySize();
    if (format == OutputFormat::Raw)
        while (size > 0 && Image()[size - 1] == 0xFF)
            --size;
    wxString reason;
    const std::string name = StandsForStandardOutput(m_opt.file) ? std::string("-") : m_opt.file;
    if (!WriteOutput(name, FormatImage(format, Image(), size), m_data, reason))
        return Fail(CLI_TASK_FAILED, file + ": " + _("Cannot Write to file") + ": " + reason);
    return CLI_OK;
}

int CommandRun::ReadFuses()
{
    TaskRequest request;
    if (const int status = RunTask(TASK_READ_FUSES, request))
        return status;
    if (!request.m_bDataValid)
        return Fail(CLI_TASK_FAILED, _("No Data Read !"));

    const struct
    {
        bool present;
        const char* name;
        uint8_t value;
    } bytes[] = {
        {m_pChip->m_bLowFuse, "low", request.m_nLowFuse},
        {m_pChip->m_bHighFuse, "high", request.m_nHighFuse},
        {m_pChip->m_bExtFuse, "extended", request.m_nExtFuse},
        {m_pChip->m_bLockByte, "lock", request.m_nLockByte},
    };
    if (m_opt.json)
        return CLI_OK; // the object has them
    for (const auto& b : bytes)
        if (b.present)
            std::fprintf(m_out, "%-11s %02X\n", b.name, b.value);
    if (m_pChip->m_bCalibration)
        std::fprintf(m_out, "%-11s %08X\n", "calibration", request.m_nCalibration);
    return CLI_OK;
}

int CommandRun::WriteFuses()
{
    TaskRequest request;
    const struct
    {
        const std::optional<uint8_t>& value;
        bool present;
        const char* name;
        uint8_t& target;
        bool& flag;
    } bytes[] = {
        {m_opt.lowFuse, m_pChip->m_bLowFuse, "low fuse", request.m_nLowFuse, request.m_bWriteLowFuse},
        {m_opt.highFuse, m_pChip->m_bHighFuse, "high fuse", request.m_nHighFuse, request.m_bWriteHighFuse},
        {m_opt.extFuse, m_pChip->m_bExtFuse, "extended fuse", request.m_nExtFuse, request.m_bWriteExtFuse},
        {m_opt.lockByte, m_pChip->m_bLockByte, "lock byte", request.m_nLockByte, request.m_bWriteLockByte},
    };
    for (const auto& b : bytes)
    {
        if (!b.value)
            continue;
        if (!b.present)
            return Fail(CLI_BAD_INPUT, m_pChip->m_strName + " has no " + b.name);
        b.target = *b.value;
        b.flag = true;
    }
    // The task reads the chip's fuses and judges the new values against
    // them before it writes any; --force-fuses answers its warnings.
    return RunTask(TASK_WRITE_FUSES, request);
}

FuseBytes CommandRun::GivenFuses() const
{
    FuseBytes bytes;
    bytes[FuseByte::Low] = m_opt.lowFuse;
    bytes[FuseByte::High] = m_opt.highFuse;
    bytes[FuseByte::Ext] = m_opt.extFuse;
    return bytes;
}

// Reads no chip: the listing of the given values against the chip's layouts
// and the warnings a write of them would give.
int CommandRun::ShowFuses()
{
    const bool present[kFuseByteCount] = {m_pChip->m_bLowFuse, m_pChip->m_bHighFuse, m_pChip->m_bExtFuse};
    const FuseBytes next = GivenFuses();
    for (FuseByte byte : kFuseBytes)
        if (next[byte] && !present[static_cast<int>(byte)])
            return Fail(CLI_BAD_INPUT, m_pChip->m_strName + " has no " + FuseByteWord(byte) + " fuse");

    FuseBytes from;
    from[FuseByte::Low] = m_opt.fromLow;
    from[FuseByte::High] = m_opt.fromHigh;
    from[FuseByte::Ext] = m_opt.fromExt;
    for (FuseByte byte : kFuseBytes)
        if (from[byte] && !present[static_cast<int>(byte)])
            return Fail(CLI_BAD_INPUT, m_pChip->m_strName + " has no " + FuseByteWord(byte) + " fuse");

    const ChipFuseLayouts layouts(*m_pChip, m_session.FuseLayoutFile());
    for (FuseByte byte : kFuseBytes)
        if (next[byte])
            std::fputs(FuseBitListing(byte, *next[byte], layouts.Layout(byte)).utf8_str(), m_out);
    const FuseBytes current = CurrentFuseValues(layouts, from);
    const FuseBytes after = FusesAfterWrite(current, next);
    const ChipClock clock(*m_pChip, m_session.ClockFile());
    std::fprintf(m_out, "%s\n", static_cast<const char*>(clock.Describe(layouts, after).utf8_str()));
    if (const auto hz = clock.EffectiveHz(layouts, after))
    {
        Settings settings;
        LoadSettings(settings);
        const wxString note = IspClockNote(*hz, m_opt.ispClock ? *m_opt.ispClock : settings.nISPClock);
        if (!note.empty())
            std::fprintf(m_out, "%s\n", static_cast<const char*>(note.utf8_str()));
    }
    const bool given = m_opt.fromLow || m_opt.fromHigh || m_opt.fromExt;
    std::fprintf(m_out, "%s\n",
                 given ? "judged as a change from the --from values (bytes not given: factory defaults)"
                       : "judged as a change from the factory defaults (no chip read; --from gives other values)");
    for (const FuseWarning& w : ChipFuseSafetyCheck(*m_pChip, m_session.ClockFile()).Check(FuseChange{layouts, current, next}))
        std::fprintf(m_out, "warning: %s\n", static_cast<const char*>(w.reason.utf8_str()));
    return CLI_OK;
}

int CommandRun::RunTask(uint32_t tasks, TaskRequest& request)
{
    const std::string port = ChosenPort(m_opt);
    if (m_opt.programmer == CliProgrammer::Arduino || m_opt.programmer == CliProgrammer::Wiring)
    {
        std::unique_ptr<ArduinoBootloader> bootloader;
        if (m_opt.programmer == CliProgrammer::Wiring)
            bootloader = std::make_unique<WiringBootloader>();
        else
            bootloader = std::make_unique<ArduinoBootloader>();
        bootloader->SetBaud(m_opt.baud.value_or(115200));
        m_session.UseProgrammer(std::move(bootloader));
    }
    else if (const int status = CheckChosenProgrammer(port, m_err))
        return status;
    m_session.Prepare(request, tasks);

    Settings settings;
    LoadSettings(settings);
    if (m_opt.ispClock)
        settings.nISPClock = *m_opt.ispClock;
    if (m_project)
    {
        settings.bVerifyFlashWrite = m_project->verifyFlash.value_or(settings.bVerifyFlashWrite);
        settings.bVerifyEEPROMWrite = m_project->verifyEEPROM.value_or(settings.bVerifyEEPROMWrite);
        settings.bFastFlashVerification = m_project->fastFlash.value_or(settings.bFastFlashVerification);
        settings.bFastEEPROMVerification = m_project->fastEEPROM.value_or(settings.bFastEEPROMVerification);
    }
    if (m_opt.noVerify)
        settings.bVerifyFlashWrite = settings.bVerifyEEPROMWrite = false;
    settings.strProgrammerPort = port;
    ConsoleHost host(request, m_opt.force, m_opt.forceFuses, m_opt.quiet, m_out, m_bProgressBar);
    m_bChipTouched = true;
    const bool succeeded = m_session.Run(request, host, settings);
    m_lastRequest = request;
    if (host.Interrupted())
    {
        m_bAborted = true;
        return Fail(CLI_TASK_FAILED, "aborted by user");
    }
    if (request.m_bFuseWriteRefused)
    {
        m_bFusesRefused = true;
        return Fail(CLI_BAD_INPUT, host.FailureReason());
    }
    // The differences are the result of a verification: shown even when quiet.
    if (m_opt.quiet && !m_opt.json)
        for (const wxString& line : request.m_DifferenceLines)
            std::fprintf(m_out, "%s\n", static_cast<const char*>(line.utf8_str()));
    if (!succeeded)
        return Fail(CLI_TASK_FAILED, host.FailureReason());
    return CLI_OK;
}

wxString ChipDatabaseIn(const wxString& folder)
{
    wxFileName chips(folder, "chips.xml");
    chips.AppendDir("Data");
    return chips.GetFullPath();
}

int RunCliCommand(const CliOptions& options, const wxString& chipDatabase, std::FILE* out, std::FILE* err,
                  bool progressBar)
{
    const CliCommand jsonCommands[] = {CliCommand::ReadMemory, CliCommand::ReadFuses,  CliCommand::WriteMemory,
                                       CliCommand::WriteFuses, CliCommand::VerifyMemory, CliCommand::Erase,
                                       CliCommand::Backup,     CliCommand::Restore,    CliCommand::Convert};
    if (options.json && options.command != CliCommand::Help &&
        std::find(std::begin(jsonCommands), std::end(jsonCommands), options.command) == std::end(jsonCommands))
    {
        std::fputs("vornix-avr-cli: --json is for read, write, verify, erase, backup, restore and convert\n", err);
        return CLI_BAD_INPUT;
    }
    if (options.command == CliCommand::Help)
    {
        std::fputs(CliUsage(), out);
        return CLI_OK;
    }
    if (options.command == CliCommand::Uart)
        return RunUartCommand(options, out, err);
    if (options.command == CliCommand::Mpu6050)
        return RunMpu6050Command(options, out, err);
    if (options.command == CliCommand::Produce)
        return RunProduceCommand(options, chipDatabase, out, err);
    if (options.command == CliCommand::Records)
        return RunRecordsCommand(options, out, err);
    return CommandRun(options, out, err, progressBar).Run(chipDatabase);
}
