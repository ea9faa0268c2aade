#include "AvrdudeRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleFiles.h"
#include "ConsoleHost.h"
#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockSafety.h"
#include "Fuse/FuseSafety.h"
#include "chips/ChipDetection.h"
#include "hex/HexLoader.h"
#include "hex/InputFile.h"
#include "hex/MemoryFile.h"
#include "misc/FileNames.h"
#include "programmer/IspClock.h"
#include "programmer/ProgrammerPorts.h"
#include "programmer/ProgrammerSearch.h"
#include "session/ProgrammingSession.h"
#include "settings/Settings.h"
#include "tasks/TaskRequest.h"

namespace
{
const char* const kName = "vornix-avrdude";

bool IsFuse(AvrdudeMemory memory)
{
    return memory == AvrdudeMemory::LowFuse || memory == AvrdudeMemory::HighFuse || memory == AvrdudeMemory::ExtFuse ||
           memory == AvrdudeMemory::Lock;
}

bool IsImage(AvrdudeMemory memory)
{
    return memory == AvrdudeMemory::Flash || memory == AvrdudeMemory::EEPROM;
}

// Where an operation stands in the engine's fixed order of steps; operations
// share a task while each comes later in that order than the one before.
int StepOf(const AvrdudeUpdate& u)
{
    const bool flash = u.memory == AvrdudeMemory::Flash;
    if (IsImage(u.memory))
    {
        if (u.op == 'w')
            return flash ? 1 : 4;
        // A verification reads the memory and compares what the file gave.
        return flash ? 3 : 6;
    }
    return u.op == 'w' ? 8 : 7;
}

// "0xE2", "226", "0342", "0b11100010"; values separated by commas or blanks.
bool ParseImmediate(const std::string& text, std::vector<uint8_t>& values, std::string& error)
{
    values.clear();
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == ',' || text[i] == ' ' || text[i] == '\t')
        {
            ++i;
            continue;
        }
        const size_t end = text.find_first_of(", \t", i);
        const std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? text.size() : end;
        long value = 0;
        char* stop = nullptr;
        errno = 0;
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'b' || word[1] == 'B'))
            value = std::strtol(word.c_str() + 2, &stop, 2);
        else
            value = std::strtol(word.c_str(), &stop, 0);
        if (errno != 0 || *stop != '\0' || value < -128 || value > 255)
        {
            error = "invalid immediate value \"" + word + "\"";
            return false;
        }
        values.push_back(static_cast<uint8_t>(value));
    }
    if (values.empty())
    {
        error = "no immediate value in \"" + text + "\"";
        return false;
    }
    return true;
}

// One -U operation with what its file gave.
struct Operation
{
    AvrdudeUpdate update;
    std::vector<uint8_t> data; // w and v: the bytes from the file, 0xFF elsewhere
    uint32_t bytes = 0;        // up to the last byte that is not 0xFF
};

// Operations that run in one task, and what they ask of it.
struct Group
{
    std::vector<size_t> operations;
    uint32_t tasks = 0;
    int lastStep = -1;
    bool fuseWritten[4] = {false, false, false, false};
};

class AvrdudeRun
{
public:
    AvrdudeRun(const AvrdudeLine& line, std::FILE* in, std::FILE* out, std::FILE* err)
        : m_line(line), m_in(in), m_out(out), m_err(err)
    {
        m_session.RememberIspClock(false);
    }

    int Run(const wxString& chipDatabase);

private:
    void Say(const wxString& text) const
    {
        if (m_line.quiet < 2)
            std::fprintf(m_err, "%s: %s\n", kName, static_cast<const char*>(text.utf8_str()));
    }
    void Note(const wxString& text) const
    {
        if (m_line.verbose > 0)
            Say(text);
    }
    int Error(const wxString& text) const
    {
        std::fprintf(m_err, "%s error: %s\n", kName, static_cast<const char*>(text.mb_str(*wxConvFileName)));
        return 1;
    }
    wxString Shown(const std::string& file) const
    {
        return IsStandardStream(file) ? wxString("<stdin>") : FileNameFromArgument(file);
    }

    int LoadOperation(Operation& operation);
    int LoadFileInto(const AvrdudeUpdate& u, uint8_t* image, uint32_t size);
    std::vector<Group> Plan() const;
    int CheckFusesFirst(const std::vector<Group>& groups);
    int RunGroup(const Group& group, bool first);
    int Finish(const Group& group, TaskRequest& request);
    int ReportRead(const Operation& operation, const uint8_t* bytes, uint32_t size);
    uint32_t MemorySize(AvrdudeMemory memory) const;
    // The chip of the database that carries the signature.
    wxString SignatureOwner(uint32_t signature) const
    {
        const std::vector<size_t> found = ChipsWithSignature(m_session.Chips(), signature);
        return found.empty() ? wxString("not in the chip database") : m_session.Chips()[found.front()].m_strName;
    }
    void FuseValues(const TaskRequest& request, AvrdudeMemory memory, std::vector<uint8_t>& bytes) const;

    const AvrdudeLine& m_line;
    std::FILE* m_in;
    std::FILE* m_out;
    std::FILE* m_err;
    ProgrammingSession m_session;
    const CAVRChip* m_pChip = nullptr;
    std::vector<Operation> m_operations;
    Settings m_settings;
    bool m_bShownSignature = false;
    std::unique_ptr<StandardInputFile> m_stdin;
};

uint32_t AvrdudeRun::MemorySize(AvrdudeMemory memory) const
{
    switch (memory)
    {
    case AvrdudeMemory::Flash:
        return m_session.FlashBytes();
    case AvrdudeMemory::EEPROM:
        return m_session.EEPROMBytes();
    case AvrdudeMemory::Signature:
        return 3;
    default:
        return 1;
    }
}

int AvrdudeRun::Run(const wxString& chipDatabase)
{
    if (!m_session.LoadChipDatabase(chipDatabase))
        return Error("cannot read the chip database " + chipDatabase);
    size_t index = 0;
    if (!m_session.FindChip(m_line.part, index))
        return Error("part " + wxString::FromUTF8(m_line.part) +
                     " is not in the chip database (\"vornix-avr-cli chips\" lists the part ids)");
    m_session.SelectChip(index);
    m_pChip = m_session.SelectedChip();

    for (const std::string& config : m_line.configFiles)
        Note("-C " + wxString::FromUTF8(config) + " is not read: the chip database is this program's own");
    if (m_line.baud)
        Note(wxString::Format("-b %ld is not used: a USBasp has no baud rate", *m_line.baud));
    // avrdude's defaults, not the window's settings: verify unless -V.
    m_settings = Settings();
    m_settings.bVerifyFlashWrite = m_settings.bVerifyEEPROMWrite = !m_line.noVerify;
    if (m_line.bitClockMicroseconds)
    {
        m_settings.nISPClock = IspClockForPeriod(*m_line.bitClockMicroseconds);
        Say(wxString::Format("-B %g us (%g kHz): ISP clock %s, the nearest the USBasp has at or below it",
                             *m_line.bitClockMicroseconds, 1e3 / *m_line.bitClockMicroseconds,
                             IspClockName(m_settings.nISPClock)));
    }
    m_settings.strProgrammerPort = m_line.port == "usb" ? std::string() : m_line.port;
    PortChoice choice;
    if (!ParsePort(m_settings.strProgrammerPort, choice))
        return Error("invalid port " + wxString::FromUTF8(m_line.port) + " (usb, usb:SERIAL or usb:BUS:DEV)");
    if (choice.kind != PortChoice::First)
    {
        const std::vector<ProgrammerPort> attached = FindProgrammers();
        if (std::none_of(attached.begin(), attached.end(),
                         [&choice](const ProgrammerPort& p) { return PortMatches(choice, p); }))
            return Error("no USBasp at " + wxString::FromUTF8(m_line.port) + " (attached: " +
                         wxString::FromUTF8(DescribeProgrammers(attached)) + ")");
    }

    // Every file is read, and every output checked, before the chip is touched.
    for (const AvrdudeUpdate& update : m_line.updates)
    {
        m_operations.push_back(Operation{update, {}, 0});
        if (const int status = LoadOperation(m_operations.back()))
            return status;
    }
    const std::vector<Group> groups = Plan();
    if (const int status = CheckFusesFirst(groups))
        return status;
    for (size_t i = 0; i < groups.size(); ++i)
        if (const int status = RunGroup(groups[i], i == 0))
            return status;
    Say("done");
    return 0;
}

int AvrdudeRun::LoadFileInto(const AvrdudeUpdate& u, uint8_t* image, uint32_t size)
{
    if (u.format == 'm')
    {
        std::vector<uint8_t> values;
        std::string error;
        if (!ParseImmediate(u.file, values, error))
            return Error(wxString::FromUTF8(error));
        if (values.size() > size)
            return Error(wxString::Format("%zu values for %s, which holds %u", values.size(), u.memoryName, size));
        std::copy(values.begin(), values.end(), image);
        return 0;
    }
    wxString path = FileNameFromArgument(u.file);
    if (IsStandardStream(u.file))
    {
        if (u.format == 'a')
            return Error("the format of standard input cannot be detected; give it (:i, :s, :r or :e)");
        if (m_stdin)
            return Error("standard input can be read once only");
        m_stdin = std::make_unique<StandardInputFile>();
        wxString reason;
        if (!m_stdin->Take(m_in, reason))
            return Error(reason);
        path = m_stdin->Path();
    }
    const wxString shown = Shown(u.file);
    // As for a file of the console's: a pipe, device or huge file is refused
    // before any loader opens it (the raw and S-record readers would wait).
    bool missing = false;
    const wxString problem = InputFileProblem(path, &missing);
    if (!missing && !problem.empty())
        return Error(shown + ": " + problem);
    HexLoadResult result = HEX_LOAD_OK;
    wxString reason;
    if (u.format == 'r')
        result = LoadBinaryFile(path, image, size, reason);
    else if (u.format == 's')
        result = LoadSRecordFile(path, image, size, reason);
    else
    {
        const MemoryFileLoad load = LoadMemoryFile(
            path, u.memory == AvrdudeMemory::EEPROM ? FileMemory::EEPROM : FileMemory::Flash, image, size,
            IsImage(u.memory) ? m_pChip : nullptr);
        const FileFormat expected = u.format == 'i' ? FileFormat::IntelHex : FileFormat::Elf;
        if (u.format != 'a' && load.result != HEX_LOAD_NOT_FOUND && load.format != expected)
            return Error(shown + ": not " + (u.format == 'i' ? "an Intel HEX" : "an ELF") + " file");
        if (!load.reason.empty())
            return Error(shown + ": " + load.reason);
        result = load.result;
    }
    if (!reason.empty())
        return Error(shown + ": " + reason);
    switch (result)
    {
    case HEX_LOAD_OK:
        return 0;
    case HEX_LOAD_NOT_FOUND:
        return Error(shown + ": no such file");
    case HEX_LOAD_CORRUPT:
        return Error(shown + ": the file is corrupt");
    case HEX_LOAD_TOO_LARGE:
        return Error(wxString::Format("%s: too large for the %s of %s (%u bytes)", shown, u.memoryName,
                                      m_pChip->m_strName, size));
    }
    return 1;
}

int AvrdudeRun::LoadOperation(Operation& operation)
{
    const AvrdudeUpdate& u = operation.update;
    const bool present[] = {true, m_pChip->m_nEEPROMSize > 0, m_pChip->m_bLowFuse, m_pChip->m_bHighFuse,
                            m_pChip->m_bExtFuse, m_pChip->m_bLockByte, true, m_pChip->m_bCalibration};
    if (!present[static_cast<int>(u.memory)])
        return Error(m_pChip->m_strName + " has no " + wxString::FromUTF8(u.memoryName));
    if (u.op == 'r')
    {
        wxString reason;
        if (!CanWriteOutput(u.file, reason))
            return Error(FileNameFromArgument(u.file) + ": cannot write: " + reason);
        return 0;
    }
    if (u.format == 'e' && !IsImage(u.memory))
        return Error("an ELF file gives no single " + wxString::FromUTF8(u.memoryName) + " value; use :m or :i");
    const uint32_t size = MemorySize(u.memory);
    operation.data.assign(size, 0xFF);
    if (const int status = LoadFileInto(u, operation.data.data(), size))
        return status;
    if (u.op == 'w' && u.memory == AvrdudeMemory::Flash && ImageBlank(operation.data.data(), size))
        return Error(Shown(u.file) + ": " + kNoFlashData);
    uint32_t end = size;
    while (end > 0 && operation.data[end - 1] == 0xFF)
        --end;
    operation.bytes = IsImage(u.memory) ? end : size;
    return 0;
}

std::vector<Group> AvrdudeRun::Plan() const
{
    std::vector<Group> groups(1);
    const bool writesFlash = std::any_of(m_operations.begin(), m_operations.end(), [](const Operation& o) {
        return o.update.memory == AvrdudeMemory::Flash && o.update.op == 'w';
    });
    if (!m_line.noWrite && (m_line.erase || (writesFlash && !m_line.noAutoErase)))
    {
        groups[0].tasks = TASK_ERASE_CHIP;
        groups[0].lastStep = 0;
    }
    for (size_t i = 0; i < m_operations.size(); ++i)
    {
        const AvrdudeUpdate& u = m_operations[i].update;
        if (u.op == 'w' && m_line.noWrite)
        {
            groups.back().operations.push_back(i); // reported as left out
            continue;
        }
        const int step = StepOf(u);
        const int byte = static_cast<int>(u.memory) - static_cast<int>(AvrdudeMemory::LowFuse);
        Group* group = &groups.back();
        const bool joins = step > group->lastStep || (step == 7 && group->lastStep == 7) ||
                           (step == 8 && group->lastStep == 8 && !group->fuseWritten[byte]);
        if (!joins)
        {
            groups.emplace_back();
            group = &groups.back();
        }
        group->operations.push_back(i);
        group->lastStep = step;
        const bool flash = u.memory == AvrdudeMemory::Flash;
        if (IsImage(u.memory) && u.op == 'w')
        {
            const uint32_t verify = flash ? uint32_t(TASK_VERIFY_FLASH) : uint32_t(TASK_VERIFY_EEPROM);
            group->tasks |= (flash ? TASK_WRITE_FLASH : TASK_WRITE_EEPROM) | (m_line.noVerify ? 0u : verify);
        }
        else if (IsImage(u.memory))
            group->tasks |= flash ? TASK_READ_FLASH : TASK_READ_EEPROM;
        else if (u.op == 'w')
        {
            group->tasks |= TASK_WRITE_FUSES;
            group->fuseWritten[byte] = true;
        }
        else
            group->tasks |= TASK_READ_FUSES;
    }
    // Without any operation the chip is still checked, as avrdude does.
    if (groups.size() == 1 && groups[0].tasks == 0)
        groups[0].tasks = TASK_READ_FUSES;
    return groups;
}

// The fuse writes of later tasks are judged together against the chip's
// fuses before the first task changes anything; the first task's own are
// judged by the engine before it writes.
int AvrdudeRun::CheckFusesFirst(const std::vector<Group>& groups)
{
    if (m_line.forceFuses || m_line.noWrite)
        return 0;
    FuseBytes next;
    bool later = false;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i : groups[g].operations)
        {
            const AvrdudeUpdate& u = m_operations[i].update;
            if (u.op != 'w' || !IsFuse(u.memory) || u.memory == AvrdudeMemory::Lock)
                continue;
            next[static_cast<FuseByte>(static_cast<int>(u.memory) - static_cast<int>(AvrdudeMemory::LowFuse))] =
                m_operations[i].data[0];
            later = later || g > 0;
        }
    if (!later)
        return 0;
    TaskRequest request;
    m_session.Prepare(request, TASK_READ_FUSES);
    ConsoleHost host(request, m_line.force, false, m_line.verbose < 2, m_err, false);
    if (!m_session.Run(request, host, m_settings) || !request.m_bDataValid)
        return Error(host.FailureReason());
    FuseBytes current;
    if (m_pChip->m_bLowFuse)
        current[FuseByte::Low] = request.m_nLowFuse;
    if (m_pChip->m_bHighFuse)
        current[FuseByte::High] = request.m_nHighFuse;
    if (m_pChip->m_bExtFuse)
        current[FuseByte::Ext] = request.m_nExtFuse;
    const ChipFuseLayouts layouts(*m_pChip, m_session.FuseLayoutFile());
    wxString reasons;
    const FuseSafetyCheck check = ChipFuseSafetyCheck(*m_pChip, m_session.ClockFile());
    for (const FuseWarning& w : check.Check(FuseChange{layouts, current, next}))
        reasons += (reasons.empty() ? "" : "; ") + w.reason;
    if (!reasons.empty())
        return Error("nothing written: " + reasons + " (--force-fuses writes the fuses anyway)");
    return 0;
}

void AvrdudeRun::FuseValues(const TaskRequest& request, AvrdudeMemory memory, std::vector<uint8_t>& bytes) const
{
    switch (memory)
    {
    case AvrdudeMemory::LowFuse:
        bytes = {request.m_nLowFuse};
        break;
    case AvrdudeMemory::HighFuse:
        bytes = {request.m_nHighFuse};
        break;
    case AvrdudeMemory::ExtFuse:
        bytes = {request.m_nExtFuse};
        break;
    case AvrdudeMemory::Lock:
        bytes = {request.m_nLockByte};
        break;
    case AvrdudeMemory::Signature:
        bytes = {static_cast<uint8_t>(request.m_nSignature), static_cast<uint8_t>(request.m_nSignature >> 8),
                 static_cast<uint8_t>(request.m_nSignature >> 16)};
        break;
    case AvrdudeMemory::Calibration:
        bytes = {static_cast<uint8_t>(request.m_nCalibration)};
        break;
    default:
        bytes.clear();
    }
}

int AvrdudeRun::RunGroup(const Group& group, bool first)
{
    TaskRequest request;
    for (size_t i : group.operations)
    {
        const Operation& o = m_operations[i];
        const AvrdudeUpdate& u = o.update;
        if (u.op != 'w' || m_line.noWrite)
            continue;
        if (u.memory == AvrdudeMemory::Flash)
            std::copy(o.data.begin(), o.data.end(), m_session.Flash());
        else if (u.memory == AvrdudeMemory::EEPROM)
            std::copy(o.data.begin(), o.data.end(), m_session.EEPROM());
        else if (u.memory == AvrdudeMemory::LowFuse)
            request.m_nLowFuse = o.data[0], request.m_bWriteLowFuse = true;
        else if (u.memory == AvrdudeMemory::HighFuse)
            request.m_nHighFuse = o.data[0], request.m_bWriteHighFuse = true;
        else if (u.memory == AvrdudeMemory::ExtFuse)
            request.m_nExtFuse = o.data[0], request.m_bWriteExtFuse = true;
        else if (u.memory == AvrdudeMemory::Lock)
            request.m_nLockByte = o.data[0], request.m_bWriteLockByte = true;
    }
    if (group.tasks == 0)
        return Finish(group, request);
    m_session.Prepare(request, group.tasks);
    // The engine's log is the second level of detail; its refusals and
    // errors are said here in avrdude's way.
    ConsoleHost host(request, m_line.force, m_line.forceFuses, m_line.verbose < 2, m_err, false);
    const bool succeeded = m_session.Run(request, host, m_settings);
    if (request.m_nSignature && !m_bShownSignature)
    {
        m_bShownSignature = true;
        Say("device signature = " + wxString::Format("0x%06x", ((request.m_nSignature & 0xFF) << 16) |
                                                                   (request.m_nSignature & 0xFF00) |
                                                                   ((request.m_nSignature >> 16) & 0xFF)) +
            " (" + SignatureOwner(request.m_nSignature) + ")");
    }
    if (host.Interrupted())
        return Error("aborted by the user");
    if (request.m_bWrongChipRefused)
        return Error("the chip's signature " + FormatSignature(request.m_nSignature) + " is not that of " +
                     m_pChip->m_strName + " (" + FormatSignature(m_pChip->m_nSignature) +
                     "); check the part, or -F goes on anyway");
    if (request.m_bFuseWriteRefused)
        return Error("fuses not written" + wxString(first ? ", nothing was written" : "") + ": " +
                     request.m_strFuseRisks + " (--force-fuses writes them anyway)");
    if (first && (group.tasks & TASK_ERASE_CHIP) && succeeded)
        Say("erasing chip");
    if (request.m_FirstMismatch.found)
    {
        const TaskRequest::Mismatch& m = request.m_FirstMismatch;
        return Error(wxString::Format("verification mismatch in %s at 0x%04x: chip 0x%02x, file 0x%02x",
                                      m.flash ? "flash" : "eeprom", m.address, m.chip, m.file));
    }
    if (!succeeded || !request.m_bDataValid)
        return Error(host.FailureReason());
    return Finish(group, request);
}

int AvrdudeRun::ReportRead(const Operation& operation, const uint8_t* bytes, uint32_t size)
{
    const AvrdudeUpdate& u = operation.update;
    const OutputFormat format = u.format == 'i'   ? OutputFormat::IntelHex
                                : u.format == 's' ? OutputFormat::SRecord
                                : u.format == 'h' ? OutputFormat::HexList
                                : u.format == 'd' ? OutputFormat::DecimalList
                                : u.format == 'o' ? OutputFormat::OctalList
                                : u.format == 'b' ? OutputFormat::BinaryList
                                                  : OutputFormat::Raw;
    wxString reason;
    const wxString shown = IsStandardStream(u.file) ? wxString("<stdout>") : FileNameFromArgument(u.file);
    // A flash read ends at its last programmed byte, as avrdude's does.
    if (u.memory == AvrdudeMemory::Flash)
        while (size > 0 && bytes[size - 1] == 0xFF)
            --size;
    if (!WriteOutput(u.file, FormatImage(format, bytes, size), m_out, reason))
        return Error(shown + ": cannot write: " + reason);
    Say(wxString::Format("%s read into %s", u.memoryName, shown));
    return 0;
}

// One line per operation done.
int AvrdudeRun::Finish(const Group& group, TaskRequest& request)
{
    for (size_t i : group.operations)
    {
        const Operation& o = m_operations[i];
        const AvrdudeUpdate& u = o.update;
        const wxString memory = wxString::FromUTF8(u.memoryName);
        const wxString unit = o.bytes == 1 ? "byte" : "bytes";
        if (u.op == 'w' && m_line.noWrite)
        {
            Say(memory + " not written (-n)");
            continue;
        }
        if (u.op == 'w')
        {
            Say(wxString::Format("%u %s of %s written", o.bytes, unit, memory));
            if (!m_line.noVerify)
                Say(wxString::Format("%u %s of %s verified", o.bytes, unit, memory));
            continue;
        }
        std::vector<uint8_t> chip;
        if (u.memory == AvrdudeMemory::Flash)
            chip.assign(m_session.Flash(), m_session.Flash() + m_session.FlashBytes());
        else if (u.memory == AvrdudeMemory::EEPROM)
            chip.assign(m_session.EEPROM(), m_session.EEPROM() + m_session.EEPROMBytes());
        else
            FuseValues(request, u.memory, chip);
        if (u.op == 'r')
        {
            if (const int status = ReportRead(o, chip.data(), static_cast<uint32_t>(chip.size())))
                return status;
            continue;
        }
        // v: the bytes the file gives, up to its last one that is not erased.
        for (uint32_t a = 0; a < o.bytes && a < chip.size(); ++a)
            if (chip[a] != o.data[a])
                return Error(wxString::Format("verification mismatch in %s at 0x%04x: chip 0x%02x, file 0x%02x",
                                              memory, a, chip[a], o.data[a]));
        Say(wxString::Format("%u %s of %s verified", o.bytes, unit, memory));
    }
    return 0;
}
}

int RunAvrdudeLine(const AvrdudeLine& line, const wxString& chipDatabase, std::FILE* in, std::FILE* out,
                   std::FILE* err)
{
    return AvrdudeRun(line, in, out, err).Run(chipDatabase);
}
