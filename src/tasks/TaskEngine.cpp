#include "tasks/TaskEngine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockSafety.h"
#include "chips/AVRChip.h"
#include "chips/ChipDetection.h"
#include "programmer/AccessHint.h"
#include "programmer/Programmer.h"
#include "programmer/IspClock.h"
#include "programmer/ProgrammerSearch.h"
#include "settings/Settings.h"
#include "tasks/IspClockMemory.h"
#include "tasks/MemoryDifferences.h"
#include "tasks/ProgressText.h"

namespace
{
constexpr uint32_t FLASH_BLOCK = 128;
// Flash writes carry as many whole pages per request as the host's USB stack
// lets one control transfer carry; the firmware writes each page as its last
// byte arrives.
constexpr uint32_t WRITE_BLOCK = 4096;
constexpr uint32_t EEPROM_BLOCK = 32;
// Reads move as many bytes per request as the firmware takes (its length is
// one byte, and its USB layer answers at most 254 bytes at once).
constexpr uint32_t READ_BLOCK = 254;
constexpr uint32_t SEGMENT_SIZE = 0x10000;
// Read flash clears this much of the image before reading into it.
constexpr uint32_t FLASH_CLEAR_SIZE = 0x20000;
constexpr uint8_t BLANK = 0xFF;
constexpr int POWER_ON_ATTEMPTS = 5;
constexpr int POWER_ON_RETRY_WAIT = 100;
constexpr int FUSE_WAIT = 100;
constexpr int FUSE_GAUGE_RANGE = 2;
// How often a task held at an abort check looks for the answer.
constexpr int HOLD_POLL_MS = 20;

bool IsBlank(const uint8_t* data, uint32_t length)
{
    return std::all_of(data, data + length, [](uint8_t b) { return b == BLANK; });
}

// What a refused step is called in its line.
wxString StepName(ProgrammerStep step)
{
    switch (step)
    {
    case ProgrammerStep::Erase:
        return _("erase the chip");
    case ProgrammerStep::ReadFlash:
        return _("read flash");
    case ProgrammerStep::WriteFlash:
        return _("write flash");
    case ProgrammerStep::ReadEEPROM:
        return _("read EEPROM");
    case ProgrammerStep::WriteEEPROM:
        return _("write EEPROM");
    case ProgrammerStep::ReadFuses:
        return _("read fuses");
    case ProgrammerStep::WriteFuses:
        return _("write fuses");
    case ProgrammerStep::WriteLock:
        return _("write the lock byte");
    }
    return wxString();
}

// Length of the next read from `address` towards `end`: as long as the
// firmware takes, and never across a 64 KiB segment.
uint32_t ReadLength(uint32_t address, uint32_t end, uint32_t block)
{
    const uint32_t segmentEnd = (address / SEGMENT_SIZE + 1) * SEGMENT_SIZE;
    return std::min({end, segmentEnd, address + block}) - address;
}

// A signature of all 0x00 or all 0xFF bytes comes from a chip that does not
// answer (or a line that is stuck), not from a part.
bool PlausibleSignature(uint32_t signature)
{
    return signature != 0 && signature != 0xFFFFFF;
}
}

// One memory's verification: its block size, how to read a block back,
// whether blank blocks may be passed over and its texts.
struct TaskEngine::Verification
{
    uint32_t size;
    uint32_t block;
    const uint8_t* image;
    std::function<bool(uint32_t, uint8_t*, int)> read;
    bool fast;
    bool clearSkip;
    wxString status;
    wxString started;
    wxString skipped;
    wxString succeeded;
    // What the run has done to this memory.
    ChipChanges::Memory* state;
};

TaskEngine::TaskEngine(TaskRequest& request, TaskHost& host, const Settings& settings)
    : m_req(request), m_host(host), m_settings(settings)
{
}

bool TaskEngine::Run()
{
    m_host.StopTaskTimer();
    m_bSucceeded = true;
    m_bSkipped = false;
    m_changes = ChipChanges();
    m_changes.fusesWanted = Requested(TASK_WRITE_FUSES);
    m_bSignatureSettled = false;
    // Each step returns false to end the run early; the end phase always runs.
    // The driver's own waits (the erase) go through the host, which keeps
    // a window answering while the chip settles.
    if (m_req.m_pProg)
    {
        m_req.m_pProg->SetWait([this](int milliseconds) { m_host.Sleep(milliseconds); });
        // Requests as long as the programmer takes, never longer than ours.
        const ProgrammerAbilities abilities = m_req.m_pProg->Abilities();
        m_nReadBlock = abilities.readBlock ? std::min(abilities.readBlock, READ_BLOCK) : READ_BLOCK;
        m_nWriteBlock = abilities.writeBlock ? std::min(abilities.writeBlock, WRITE_BLOCK) : WRITE_BLOCK;
    }
    // The fuse write's safety check comes before anything changes the chip.
    CheckRequest() && FindProgrammer() && PowerOnTarget() && CheckChip() && CheckFuseWrite() && !AbortedBeforeWriting()
        && Erase() && WriteFlash() && VerifyFlashAlone() && ReadFlash() && WriteEEPROM() && VerifyEEPROMAlone()
        && ReadEEPROM() && ReadFuses() && WriteFuses();
    EndPhase();
    if (m_req.m_pProg)
        m_req.m_pProg->SetWait({});
    return m_bSucceeded;
}

// A chip record the images cannot hold, or one whose page size would keep
// the write loop from advancing, is refused before the chip is touched.
bool TaskEngine::CheckRequest()
{
    const CAVRChip* chip = m_req.m_pChip;
    const bool usesFlash = Requested(TASK_WRITE_FLASH | TASK_READ_FLASH | TASK_VERIFY_FLASH);
    const bool usesEEPROM = Requested(TASK_WRITE_EEPROM | TASK_READ_EEPROM | TASK_VERIFY_EEPROM);
    const bool detectsOnly = m_req.m_nTasks == TASK_DETECT_CHIP;
    if (!m_req.m_pProg || (!chip && !detectsOnly) || (detectsOnly && !m_req.m_pChips)
        || (usesFlash && !m_req.m_pFlash) || (usesEEPROM && !m_req.m_pEEPROM))
    {
        Log(LogKind::Error, _("Invalid Task Request"));
        m_req.m_bDataValid = false;
        return Fail();
    }
    if (!RefuseStepsOfProgrammer())
        return false;
    if (!chip)
        return true;
    const uint64_t page = chip->m_nPageSize;
    const uint64_t pagedFlash = page ? (chip->m_nFlashSize + page - 1) / page * page : 0;
    if (page == 0 || pagedFlash > FLASH_IMAGE_SIZE || chip->m_nEEPROMSize > EEPROM_IMAGE_SIZE)
    {
        Log(LogKind::Error, wxString::Format(_("Unsupported Chip Description: %s"), chip->m_strName));
        m_req.m_bDataValid = false;
        return Fail();
    }
    return true;
}

// The steps the request needs of the programmer; one it cannot do ends the
// run before the programmer is opened.
bool TaskEngine::RefuseStepsOfProgrammer()
{
    const bool fuseBytes = m_req.m_bWriteLowFuse || m_req.m_bWriteHighFuse || m_req.m_bWriteExtFuse;
    const struct
    {
        bool needed;
        ProgrammerStep step;
    } needs[] = {
        {Requested(TASK_ERASE_CHIP), ProgrammerStep::Erase},
        {Requested(TASK_WRITE_FLASH), ProgrammerStep::WriteFlash},
        {Requested(TASK_READ_FLASH | TASK_VERIFY_FLASH), ProgrammerStep::ReadFlash},
        {Requested(TASK_WRITE_EEPROM), ProgrammerStep::WriteEEPROM},
        // The EEPROM write reads the chip's bytes first.
        {Requested(TASK_READ_EEPROM | TASK_VERIFY_EEPROM | TASK_WRITE_EEPROM), ProgrammerStep::ReadEEPROM},
        {Requested(TASK_WRITE_FUSES) && fuseBytes, ProgrammerStep::WriteFuses},
        {Requested(TASK_WRITE_FUSES) && m_req.m_bWriteLockByte, ProgrammerStep::WriteLock},
        // The fuse guard reads the chip's fuses before writing any.
        {Requested(TASK_READ_FUSES) || (Requested(TASK_WRITE_FUSES) && fuseBytes), ProgrammerStep::ReadFuses},
    };
    const ProgrammerAbilities abilities = m_req.m_pProg->Abilities();
    for (const auto& need : needs)
    {
        if (need.needed && !abilities.Can(need.step))
        {
            Log(LogKind::Error, wxString::Format(_("%s cannot do this step: %s"),
                                                 wxString::FromUTF8(m_req.m_pProg->Name()), StepName(need.step)));
            m_req.m_bDataValid = false;
            return Fail();
        }
    }
    return true;
}

bool TaskEngine::FindProgrammer()
{
    Log(LogKind::Message, _("Autodetecting Programmer ..."));
    m_req.m_pProg->SetPort(m_settings.strProgrammerPort);
    // The USBasp is looked for on the bus; any other kind answers on its port.
    if (m_req.m_pProg->Name() != "USBasp")
    {
        const wxString name = wxString::FromUTF8(m_req.m_pProg->Name());
        const wxString port = wxString::FromUTF8(m_req.m_pProg->Port());
        if (!m_req.m_pProg->Open())
        {
            Log(LogKind::Error, wxString::Format(_("No answer from %s on %s"), name, port));
            m_req.m_bDataValid = false;
            return Fail();
        }
        Log(LogKind::Success, wxString::Format(_("Found %s on %s"), name, port));
        // What it can do may be known only now that it has answered.
        return RefuseStepsOfProgrammer();
    }
    if (!m_req.m_pProg->Open())
    {
        Log(LogKind::Error, _("No Supported Programmer Found"));
        if (!m_settings.strProgrammerPort.empty())
            Log(LogKind::Message, wxString::Format(_("No USBasp at %s (attached: %s)"),
                                                   wxString::FromUTF8(m_settings.strProgrammerPort),
                                                   wxString::FromUTF8(DescribeProgrammers(FindProgrammers()))));
        Log(LogKind::Message, _("Please Connect USBasp on USB Port"));
        Log(LogKind::Message, ProgrammerAccessHint());
        m_req.m_bDataValid = false;
        return Fail();
    }
    Log(LogKind::Success, _("Found USBasp on USB Port"));
    return true;
}

bool TaskEngine::PowerOnTarget()
{
    Log(LogKind::Message, _("Powering On ..."));
    // A programmer without an ISP clock (a bootloader) is entered as it is.
    const bool clocked = m_req.m_pProg->Abilities().ispClock;
    const int fixedClock = ValidIspClock(m_settings.nISPClock);
    const bool automatic = clocked && fixedClock == ISP_CLOCK_AUTOMATIC;
    const int firstClock = automatic ? AutomaticStartClock() : fixedClock;
    const bool clockSet = clocked && SetIspClock(firstClock);
    if (clockSet && automatic)
        return PowerOnAutomatic(firstClock);
    for (int attempt = 1;; ++attempt)
    {
        if (m_req.m_pProg->EnterProgramming())
        {
            Log(LogKind::Success, _("Power On Success"));
            return true;
        }
        Log(LogKind::Error, _("Power On Failed"));
        Log(LogKind::Error, _("Cannot Communicate with Target Chip !"));
        if (attempt == POWER_ON_ATTEMPTS)
        {
            if (clockSet && !automatic)
                Log(LogKind::Message,
                    wxString::Format(_("The ISP clock %s may be too fast for this chip: choose a slower clock or "
                                       "Automatic in the Hardware settings"),
                                     IspClockName(fixedClock)));
            m_req.m_bDataValid = false;
            return Fail();
        }
        Log(LogKind::Message, _("Retrying Again ..."));
        m_host.Sleep(POWER_ON_RETRY_WAIT);
        m_host.Yield();
    }
}

// Asks the programmer for an ISP clock; true when it took it. A programmer
// that does not know the request keeps its own clock.
bool TaskEngine::SetIspClock(int option)
{
    const Programmer::ClockResult result = m_req.m_pProg->SetISPClock(option);
    if (result == Programmer::ClockResult::Unsupported)
        Log(LogKind::Warning, _("The programmer keeps its own ISP clock"));
    return result == Programmer::ClockResult::Set;
}

int TaskEngine::AutomaticStartClock() const
{
    const IspClockMemory* memory = m_req.m_pClockMemory;
    // Detection has no chip selection to remember a clock for.
    if (memory && m_req.m_pChip && memory->chip == m_req.m_pChip->m_strName
        && ValidIspClock(memory->option) != ISP_CLOCK_AUTOMATIC)
        return memory->option;
    return ISP_CLOCK_FASTEST;
}

// Automatic clock: from `option` down through the slower ones until the chip
// enters programming mode and its signature reads the same twice. The clock
// found is remembered for the next task on this chip selection.
bool TaskEngine::PowerOnAutomatic(int option)
{
    Programmer* prog = m_req.m_pProg;
    for (;; --option)
    {
        uint32_t signature = 0;
        const SignatureProbe probe = prog->EnterProgramming() ? ProbeSignature(&signature) : SignatureProbe::Unsettled;
        if (probe == SignatureProbe::TransferFailed)
        {
            // The programmer itself failed, which no slower clock mends; the
            // chip check reads again and reports it as a programmer failure.
            Log(LogKind::Success, _("Power On Success"));
            return true;
        }
        if (probe == SignatureProbe::Settled)
        {
            m_bSignatureSettled = true;
            m_nSettledSignature = signature;
            Log(LogKind::Success, _("Power On Success"));
            Log(LogKind::Message, wxString::Format(_("ISP clock: %s"), IspClockName(option)));
            if (m_req.m_pClockMemory && m_req.m_pChip)
                *m_req.m_pClockMemory = IspClockMemory{m_req.m_pChip->m_strName, option};
            return true;
        }
        prog->LeaveProgramming();
        if (option == ISP_CLOCK_SLOWEST)
            break;
        Log(LogKind::Message, wxString::Format(_("No answer at ISP clock %s, trying %s ..."), IspClockName(option),
                                               IspClockName(option - 1)));
        m_host.Yield();
        if (!SetIspClock(option - 1))
            break;
    }
    Log(LogKind::Error, _("Power On Failed"));
    Log(LogKind::Error, _("Cannot Communicate with Target Chip !"));
    m_req.m_bDataValid = false;
    return Fail();
}

// Settled: two reads agree on a signature that looks like a chip's. The
// selected chip's own signature needs no second read: noise does not hit
// those 24 bits.
TaskEngine::SignatureProbe TaskEngine::ProbeSignature(uint32_t* signature)
{
    if (!m_req.m_pProg->ReadSignature(signature))
        return SignatureProbe::TransferFailed;
    if (m_req.m_pChip && PlausibleSignature(*signature) && *signature == m_req.m_pChip->m_nSignature)
        return SignatureProbe::Settled;
    uint32_t second = 0;
    if (!m_req.m_pProg->ReadSignature(&second))
        return SignatureProbe::TransferFailed;
    return PlausibleSignature(*signature) && *signature == second ? SignatureProbe::Settled
                                                                  : SignatureProbe::Unsettled;
}

bool TaskEngine::CheckChip()
{
    Log(LogKind::Message, _("Auto Detecting AVR Chip ..."));
    // A transfer that fails here says nothing about the chip on the socket.
    if (m_bSignatureSettled)
        m_req.m_nSignature = m_nSettledSignature;
    else if (!m_req.m_pProg->ReadSignature(&m_req.m_nSignature))
    {
        m_req.m_bDataValid = false;
        return ProgrammerFailure();
    }
    // What is there, before any question about it.
    if (m_req.m_pChips)
        Log(LogKind::Message, SignatureLine(*m_req.m_pChips, m_req.m_nSignature));
    if (Requested(TASK_DETECT_CHIP))
        return DetectChip();

    const CAVRChip& chip = *m_req.m_pChip;
    if (m_req.m_nSignature == chip.m_nSignature)
    {
        Log(LogKind::Success, wxString::Format(_("Found: %s"), chip.m_strName));
    }
    else
    {
        Log(LogKind::Warning, wxString::Format(_("%s Not Found"), chip.m_strName));
        const wxString question = _("Incorrect Chip Found! Continue ?") + "\n\n"
                                  + wxString::Format(_("found %s, %s; selected %s"), FoundChipText(),
                                                     FormatSignature(m_req.m_nSignature), chip.m_strName);
        if (!m_host.AskYesNo(question, _("Confirm")))
        {
            m_req.m_bDataValid = false;
            m_req.m_bWrongChipRefused = true;
            return Fail();
        }
        Log(LogKind::Warning, _("Continuing with user's permission"));
    }
    m_host.Yield();
    return true;
}

// The chips of the database that carry the signature read, for the
// wrong-chip question.
wxString TaskEngine::FoundChipText() const
{
    wxString names;
    if (m_req.m_pChips)
        for (size_t i : ChipsWithSignature(*m_req.m_pChips, m_req.m_nSignature))
            names += (names.empty() ? "" : "/") + (*m_req.m_pChips)[i].m_strName;
    return names.empty() ? _("a chip not in the chip database") : names;
}

// The chip record the signature read names: the selected one when it
// matches, else the first of the database that carries it; none when no
// record does.
const CAVRChip* TaskEngine::FoundChip() const
{
    if (m_req.m_pChip && m_req.m_pChip->m_nSignature == m_req.m_nSignature)
        return m_req.m_pChip;
    if (!m_req.m_pChips)
        return nullptr;
    const std::vector<size_t> found = ChipsWithSignature(*m_req.m_pChips, m_req.m_nSignature);
    return found.empty() ? nullptr : &(*m_req.m_pChips)[found.front()];
}

FuseBytes TaskEngine::RequestedFuseBytes() const
{
    const CAVRChip& chip = *m_req.m_pChip;
    FuseBytes next;
    if (chip.m_bLowFuse && m_req.m_bWriteLowFuse)
        next[FuseByte::Low] = m_req.m_nLowFuse;
    if (chip.m_bHighFuse && m_req.m_bWriteHighFuse)
        next[FuseByte::High] = m_req.m_nHighFuse;
    if (chip.m_bExtFuse && m_req.m_bWriteExtFuse)
        next[FuseByte::Ext] = m_req.m_nExtFuse;
    return next;
}

bool TaskEngine::ReadChipFuses(const CAVRChip& chip, FuseBytes& bytes)
{
    Programmer* prog = m_req.m_pProg;
    const struct
    {
        bool present;
        FuseByte byte;
        std::function<bool(uint8_t*)> read;
    } reads[] = {
        {chip.m_bLowFuse, FuseByte::Low, [prog](uint8_t* v) { return prog->ReadFuse(FuseMemory::Low, v); }},
        {chip.m_bHighFuse, FuseByte::High, [prog](uint8_t* v) { return prog->ReadFuse(FuseMemory::High, v); }},
        {chip.m_bExtFuse, FuseByte::Ext, [prog](uint8_t* v) { return prog->ReadFuse(FuseMemory::Extended, v); }},
    };
    wxString text;
    for (const auto& r : reads)
    {
        if (!r.present)
            continue;
        uint8_t value = 0;
        if (!r.read(&value))
            return false;
        bytes[r.byte] = value;
        text += wxString::Format("%s%s %02X", text.empty() ? "" : ", ", FuseByteWord(r.byte), value);
    }
    Log(LogKind::Message, wxString::Format(_("Fuses on the chip: %s"), text));
    return true;
}

// Judges the fuse write against the fuse bytes the chip holds now, by the
// layouts and clock system of the chip the signature names, and stops before
// the first change to the chip unless every warning is answered Yes.
bool TaskEngine::CheckFuseWrite()
{
    if (!Requested(TASK_WRITE_FUSES))
        return true;
    const FuseBytes next = RequestedFuseBytes();
    if (!next[FuseByte::Low] && !next[FuseByte::High] && !next[FuseByte::Ext])
        return true;
    m_pFuseChip = FoundChip();
    if (!m_pFuseChip)
    {
        // Nothing to judge an unknown chip by: the check fails closed.
        m_pFuseChip = m_req.m_pChip;
        const wxString signature = FormatSignature(m_req.m_nSignature);
        const FuseWarning unknown{
            "", wxString::Format(_("The chip on the programmer (signature %s) is not in the chip database, so the "
                                   "new fuse values cannot be checked against its fuse bits.\n\nWrite the fuses "
                                   "anyway?"),
                                 signature),
            wxString::Format("signature %s is not in the chip database: the fuse bits cannot be checked", signature)};
        return ConfirmFuseRisks({unknown}, m_req.m_pChip->m_strName) || RefuseFuseWrite();
    }
    const CAVRChip& chip = *m_pFuseChip;
    LogWithStatus(LogKind::Message, _("Reading the fuses the chip holds ..."));
    FuseBytes current;
    if (!ReadChipFuses(chip, current))
        return ProgrammerFailure();
    m_req.m_ChipFusesBeforeWrite = current;
    m_host.SetStatus(_("Idle"));

    FuseBytes judged;
    for (FuseByte byte : kFuseBytes)
        if (current[byte])
            judged[byte] = next[byte];
    std::unique_ptr<ChipFuseLayouts> layouts;
    {
        wxLogNull quiet; // the check names what is wrong with the file
        layouts = std::make_unique<ChipFuseLayouts>(
            chip, m_req.m_strFuseLayoutFile.empty() ? FuseLayoutPath() : m_req.m_strFuseLayoutFile);
    }
    const wxString clockFile = m_req.m_strClockFile.empty() ? ClockSystemPath() : m_req.m_strClockFile;
    const FuseSafetyCheck check = ChipFuseSafetyCheck(chip, clockFile);
    if (ConfirmFuseRisks(check.Check(FuseChange{*layouts, current, judged}), chip.m_strName))
        return true;
    return OfferToGoOnWithout(check, *layouts, current, judged) || RefuseFuseWrite();
}

// A refused fuse write need not refuse the rest: the bytes that the check
// warns about on their own are left out, when what remains (the memories,
// the other fuse bytes, the lock byte) passes the check as a whole.
bool TaskEngine::OfferToGoOnWithout(const FuseSafetyCheck& check, const ChipFuseLayouts& layouts,
                                    const FuseBytes& current, const FuseBytes& judged)
{
    std::vector<FuseByte> risky;
    FuseBytes rest = judged;
    for (FuseByte byte : kFuseBytes)
    {
        if (!judged[byte])
            continue;
        FuseBytes alone;
        alone[byte] = judged[byte];
        if (!check.Check(FuseChange{layouts, current, alone}).empty())
        {
            risky.push_back(byte);
            rest[byte].reset();
        }
    }
    const bool restHasFuses = rest[FuseByte::Low] || rest[FuseByte::High] || rest[FuseByte::Ext];
    const bool lockWanted = m_req.m_pChip->m_bLockByte && m_req.m_bWriteLockByte;
    const bool somethingElse = Requested(TASK_WRITE_FLASH | TASK_WRITE_EEPROM) || restHasFuses || lockWanted;
    if (risky.empty() || !somethingElse || (restHasFuses && !check.Check(FuseChange{layouts, current, rest}).empty()))
        return false;
    const wxString names = FuseByteNames(risky);
    if (!m_host.ConfirmGoOnWithout(wxString::Format(
            _("Go on without %s?\n\nThe chip keeps this byte as it is; the rest of the task is written as asked."),
            names)))
        return false;
    for (FuseByte byte : risky)
    {
        bool& write = byte == FuseByte::Low    ? m_req.m_bWriteLowFuse
                      : byte == FuseByte::High ? m_req.m_bWriteHighFuse
                                               : m_req.m_bWriteExtFuse;
        write = false;
    }
    m_req.m_FusesLeftOut = risky;
    Log(LogKind::Warning, wxString::Format(_("Not written, as the user chose: %s"), names));
    return true;
}

bool TaskEngine::RefuseFuseWrite()
{
    m_host.SetStatus(_("Idle"));
    m_req.m_bFuseWriteRefused = true;
    return Fail();
}

// "Low Fuse, High Fuse", as the fuse page names them.
wxString TaskEngine::FuseByteNames(const std::vector<FuseByte>& bytes)
{
    wxString names;
    for (FuseByte byte : bytes)
    {
        const wxString name = byte == FuseByte::Low ? _("Low Fuse") : byte == FuseByte::High ? _("High Fuse")
                                                                                            : _("Extended Fuse");
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

bool TaskEngine::ConfirmFuseRisks(const std::vector<FuseWarning>& warnings, const wxString& chipName)
{
    const wxString found = wxString::Format(_("On the %s found on the programmer (%s):"), chipName,
                                            FormatSignature(m_req.m_nSignature));
    // Every reason first, so the log (and the console's refusal) names them all.
    for (const FuseWarning& warning : warnings)
    {
        Log(LogKind::Warning, warning.reason);
        m_req.m_strFuseRisks += (m_req.m_strFuseRisks.empty() ? "" : "; ") + warning.reason;
    }
    for (const FuseWarning& warning : warnings)
    {
        if (!m_host.ConfirmFuseRisk(found + "\n\n" + warning.question, warning.reason))
            return false;
        Log(LogKind::Warning, _("Continuing with user's permission"));
    }
    return true;
}

// Detection names the chip of the database it takes; a signature no record
// carries fails the run.
bool TaskEngine::DetectChip()
{
    const wxString detected = DetectedChipLine(*m_req.m_pChips, m_req.m_nSignature);
    if (detected.empty())
    {
        Log(LogKind::Error, _("No chip of the chip database has this signature"));
        m_host.SetStatus(_("Error !"));
        return Fail();
    }
    Log(LogKind::Success, detected);
    m_host.Yield();
    return true;
}

bool TaskEngine::Erase()
{
    if (Requested(TASK_ERASE_CHIP))
    {
        LogWithStatus(LogKind::Message, _("Erasing Chip ..."));
        const CAVRChip& chip = *m_req.m_pChip;
        // An erase that fails may still have reached the chip: from here on
        // the chip is not said to be untouched.
        m_changes.erased = true;
        if (!m_req.m_pProg->ChipErase(chip.m_nEraseDelayUs, chip.m_bPollReady))
        {
            m_changes.eraseFailed = true;
            Log(LogKind::Error, _("Chip Erase Failed"));
            Log(LogKind::Message, _("Please disconnect the programmer and connect again after few seconds"));
            m_host.SetStatus(_("Error !"));
            return Fail();
        }
        Log(LogKind::Success, _("Chip Erased Successfuly"));
        m_host.SetStatus(_("Idle"));
    }
    m_host.Yield();
    return true;
}

bool TaskEngine::WriteFlash()
{
    if (!Requested(TASK_WRITE_FLASH))
        return true;
    const uint32_t size = m_req.m_pChip->m_nFlashSize;
    const uint32_t page = m_req.m_pChip->m_nPageSize;
    const uint8_t* image = m_req.m_pFlash;
    // A bootloader keeps the top of flash: an image that reaches into it is
    // refused before the first page.
    const uint32_t programEnd = m_req.m_pProg->ProgramFlashEnd(size);
    if (programEnd < size && !IsBlank(image + programEnd, size - programEnd))
    {
        uint32_t last = size - 1;
        while (image[last] == BLANK)
            --last;
        Log(LogKind::Error,
            wxString::Format(_("The image reaches into the boot section (0x%04X to 0x%04X) with data up to 0x%04X: "
                               "nothing was written"),
                             programEnd, size - 1, last));
        return Fail();
    }

    m_host.EnableSkip(false);
    SetGaugeRange(size);
    SetGaugeValue(0);
    LogWithStatus(LogKind::Message, _("Writing Flash Memory..."));
    // Whole pages only, each request starting a page (first-block flag), so
    // the firmware writes every page as its last byte arrives and no request
    // leaves a page open; blank pages are not sent.
    const uint32_t pagesPerRequest = std::max<uint32_t>(1, m_nWriteBlock / page);
    for (uint32_t a = 0; a < size;)
    {
        if (IsBlank(image + a, page))
        {
            a += page;
            continue;
        }
        uint32_t end = a + page;
        while (end < size && end - a < pagesPerRequest * page && !IsBlank(image + end, page))
            end += page;
        m_changes.flash = ChipChanges::Memory::Partial;
        if (!m_req.m_pProg->WritePages(a, image + a, end - a, page))
            return ProgrammerFailure();
        a = end;
        if (Aborted())
            return false;
        SetGaugeValue(a);
        m_host.Yield();
    }
    m_changes.flash = ChipChanges::Memory::Written;
    Log(LogKind::Success, _("Flash Memory Written Successfully"));
    return !(m_settings.bVerifyFlashWrite || Requested(TASK_VERIFY_FLASH)) || VerifyFlash();
}

// A verification on its own compares every byte: a blank part of the image
// that the chip does not hold blank is a difference too.
bool TaskEngine::VerifyFlashAlone()
{
    if (!Requested(TASK_VERIFY_FLASH) || Requested(TASK_WRITE_FLASH))
        return true;
    m_host.SetGaugeRange(m_req.m_pProg->ProgramFlashEnd(m_req.m_pChip->m_nFlashSize));
    return VerifyFlash(true);
}

bool TaskEngine::VerifyEEPROMAlone()
{
    if (!Requested(TASK_VERIFY_EEPROM) || Requested(TASK_WRITE_EEPROM))
        return true;
    m_host.SetGaugeRange(m_req.m_pChip->m_nEEPROMSize);
    m_req.m_bSkip = false;
    return VerifyEEPROM(true);
}

bool TaskEngine::VerifyFlash(bool everyByte)
{
    Programmer* prog = m_req.m_pProg;
    const Verification v{
        // The boot section a bootloader keeps is not the image's.
        m_req.m_pProg->ProgramFlashEnd(m_req.m_pChip->m_nFlashSize),
        FLASH_BLOCK,
        m_req.m_pFlash,
        [prog](uint32_t a, uint8_t* buf, int n) { return prog->ReadFlash(a, buf, n); },
        m_settings.bFastFlashVerification && !everyByte,
        true,
        _("Verifying Flash Memory"),
        _("Verifying Flash Memory ..."),
        _("Flash Memory Verification Skiped By User"),
        _("Flash Memory Verification Success"),
        &m_changes.flash,
    };
    const Outcome outcome = VerifyMemory(v);
    if (outcome == Outcome::Stop)
        return false;
    if (outcome == Outcome::Done)
    {
        m_req.m_bFlashVerified = true;
        m_changes.flash = ChipChanges::Memory::Verified;
    }
    m_host.SetStatus(_("Idle"));
    m_host.SetPercentText("100%");
    m_host.Yield();
    m_host.EnableSkip(false);
    return true;
}

// Reads the memory back block by block and compares it with the image.
// Stops the run on a mismatch, a transfer failure or an abort.
TaskEngine::Outcome TaskEngine::VerifyMemory(const Verification& v)
{
    std::vector<uint8_t> buffer(m_nReadBlock);
    m_host.EnableSkip(true);
    if (v.clearSkip)
        m_req.m_bSkip = false;
    m_host.SetStatus(v.status);
    Log(LogKind::Message, v.started);
    SetGaugeValue(0);
    // Blank image blocks may be passed over (fast verification); every run
    // of blocks between them is read in requests as long as the firmware
    // takes.
    auto skippable = [&v](uint32_t a) { return v.fast && IsBlank(v.image + a, v.block); };
    // Every difference is collected, so the report lists them all.
    MemoryDifferences differences;
    for (uint32_t a = 0; a < v.size;)
    {
        uint32_t next = a + v.block;
        if (a % v.block != 0 || !skippable(a))
        {
            const uint32_t limit = a + ReadLength(a, v.size, m_nReadBlock);
            next = std::min((a / v.block + 1) * v.block, limit);
            while (next < limit && !skippable(next))
                next = std::min(next + v.block, limit);
            const uint32_t length = next - a;
            if (!v.read(a, buffer.data(), length))
            {
                ProgrammerFailure();
                return Outcome::Stop;
            }
            differences.Compare(a, buffer.data(), v.image + a, length);
        }
        a = next;
        if (Aborted())
            return Outcome::Stop;
        if (m_req.m_bSkip)
        {
            // The gauge stays at what was verified.
            SetGaugeValue(std::min(a, v.size));
            NoteSkipped();
            Log(LogKind::Warning, v.skipped);
            m_host.SetStatus(_("Idle"));
            return Outcome::Skipped;
        }
        SetGaugeValue(std::min(a, v.size));
        m_host.Yield();
    }
    if (!differences.Empty())
    {
        // What was written is not what the chip holds.
        if (v.state && *v.state == ChipChanges::Memory::Written)
            *v.state = ChipChanges::Memory::Partial;
        if (!m_req.m_FirstMismatch.found)
        {
            const MemoryDifferences::Range& first = differences.Ranges().front();
            m_req.m_FirstMismatch = {true, v.image == m_req.m_pFlash, first.first, first.chip, first.file};
        }
        Mismatch(differences);
        return Outcome::Stop;
    }
    Log(LogKind::Success, v.succeeded);
    return Outcome::Done;
}

bool TaskEngine::ReadFlash()
{
    if (!Requested(TASK_READ_FLASH))
        return true;
    const uint32_t size = m_req.m_pChip->m_nFlashSize;
    uint8_t* image = m_req.m_pFlash;

    LogWithStatus(LogKind::Message, _("Reading Flash Memory ..."));
    SetGaugeRange(size);
    SetGaugeValue(0);
    m_host.Yield();
    std::memset(image, BLANK, FLASH_CLEAR_SIZE);
    for (uint32_t a = 0, length = 0; a < size; a += length)
    {
        length = ReadLength(a, size, m_nReadBlock);
        if (!m_req.m_pProg->ReadFlash(a, image + a, length))
        {
            m_req.m_bDataValid = false;
            return ProgrammerFailure();
        }
        if (Aborted())
        {
            m_req.m_bDataValid = false;
            return false;
        }
        SetGaugeValue(a + length);
        m_host.Yield();
    }
    Log(LogKind::Success, _("Flash Memory Read Success"));
    m_host.SetStatus(_("Idle"));
    m_host.SetPercentText("100%");
    return true;
}

bool TaskEngine::WriteEEPROM()
{
    if (!Requested(TASK_WRITE_EEPROM))
        return true;
    const uint32_t size = m_req.m_pChip->m_nEEPROMSize;

    m_host.EnableSkip(true);
    m_req.m_bSkip = false;
    SetGaugeRange(size);
    SetGaugeValue(0);
    LogWithStatus(LogKind::Message, _("Writing EEPROM Memory..."));
    m_bEEPROMWriteSent = false;
    if (!ReadChipEEPROM())
        return ProgrammerFailure();
    bool skipped = false;
    for (uint32_t a = 0; a < size; a += EEPROM_BLOCK)
    {
        if (!WriteEEPROMBlock(a))
            return ProgrammerFailure();
        if (Aborted())
            return false;
        if (m_req.m_bSkip)
        {
            SetGaugeValue(std::min(a + EEPROM_BLOCK, size));
            NoteSkipped();
            Log(LogKind::Warning, _("EEPROM Memory Write Skiped By User"));
            m_host.SetStatus(_("Idle"));
            skipped = true;
            break;
        }
        SetGaugeValue(a + EEPROM_BLOCK);
        m_host.Yield();
    }
    if (!skipped)
    {
        m_changes.eeprom = ChipChanges::Memory::Written;
        Log(LogKind::Success, _("EEPROM Memory Written Successfully"));
    }
    if (!m_settings.bVerifyEEPROMWrite && !Requested(TASK_VERIFY_EEPROM))
        return true; // Skip stays enabled until the end of the run.
    return VerifyEEPROM();
}

// The chip's EEPROM as it is before writing. Whether or not the chip was
// erased, and whether or not it keeps its EEPROM over an erase, only what
// differs from it needs writing.
bool TaskEngine::ReadChipEEPROM()
{
    const uint32_t size = m_req.m_pChip->m_nEEPROMSize;
    m_chipEEPROM.assign(size, BLANK);
    for (uint32_t a = 0, length = 0; a < size; a += length)
    {
        length = ReadLength(a, size, m_nReadBlock);
        if (!m_req.m_pProg->ReadEEPROM(a, m_chipEEPROM.data() + a, length))
            return false;
        m_host.Yield();
    }
    return true;
}

// Writes the bytes of one block that differ from the chip; a block the chip
// already holds costs no request. How they are written is the programmer's.
bool TaskEngine::WriteEEPROMBlock(uint32_t address)
{
    const CAVRChip& chip = *m_req.m_pChip;
    const uint8_t* image = m_req.m_pEEPROM;
    const uint32_t end = std::min<uint32_t>(address + EEPROM_BLOCK, m_chipEEPROM.size());
    if (!std::equal(image + address, image + end, m_chipEEPROM.begin() + address))
    {
        m_changes.eeprom = ChipChanges::Memory::Partial;
        m_bEEPROMWriteSent = true;
    }
    EEPROMTiming timing;
    timing.writeUs = chip.m_nEEPROMWriteUs;
    timing.pageSize = chip.m_nEEPROMPageSize;
    timing.pollReady = chip.m_bPollReady;
    return m_req.m_pProg->WriteEEPROMChanges(address, image + address, m_chipEEPROM.data() + address, end - address,
                                             timing);
}

bool TaskEngine::VerifyEEPROM(bool everyByte)
{
    Programmer* prog = m_req.m_pProg;
    std::function<bool(uint32_t, uint8_t*, int)> read = [prog](uint32_t a, uint8_t* buf, int n) {
        return prog->ReadEEPROM(a, buf, n);
    };
    // A write that sent nothing leaves the chip as it was read just before:
    // that read is compared with the image.
    if (!everyByte && !m_bEEPROMWriteSent && m_chipEEPROM.size() >= m_req.m_pChip->m_nEEPROMSize)
        read = [this](uint32_t a, uint8_t* buf, int n) {
            std::copy_n(m_chipEEPROM.begin() + a, n, buf);
            return true;
        };
    // m_bSkip is left as the write left it: a Skip pressed during the write
    // also ends the verification after its first block.
    const Verification v{
        m_req.m_pChip->m_nEEPROMSize,
        EEPROM_BLOCK,
        m_req.m_pEEPROM,
        read,
        m_settings.bFastEEPROMVerification && !everyByte,
        false,
        _("Verifying EEPROM Memory"),
        _("Verifying EEPROM Memory ..."),
        _("EEPROM Memory Verification Skiped By User"),
        _("EEPROM Memory Verification Success"),
        &m_changes.eeprom,
    };
    const Outcome outcome = VerifyMemory(v);
    if (outcome == Outcome::Stop)
        return false;
    if (outcome == Outcome::Done && m_changes.eeprom == ChipChanges::Memory::Written)
        m_changes.eeprom = ChipChanges::Memory::Verified;
    m_host.SetStatus(_("Idle"));
    m_host.SetPercentText("100%");
    m_host.Yield();
    m_host.EnableSkip(false);
    m_req.m_bSkip = false;
    return true;
}

bool TaskEngine::ReadEEPROM()
{
    if (!Requested(TASK_READ_EEPROM))
        return true;
    const uint32_t size = m_req.m_pChip->m_nEEPROMSize;
    uint8_t* image = m_req.m_pEEPROM;

    m_req.m_bDataValid = false;
    LogWithStatus(LogKind::Message, _("Reading EEPROM Memory ..."));
    SetGaugeRange(size);
    SetGaugeValue(0);
    m_host.Yield();
    std::memset(image, BLANK, EEPROM_IMAGE_SIZE);
    for (uint32_t a = 0, length = 0; a < size; a += length)
    {
        length = ReadLength(a, size, m_nReadBlock);
        if (!m_req.m_pProg->ReadEEPROM(a, image + a, length))
            return ProgrammerFailure();
        if (Aborted())
            return false;
        SetGaugeValue(a + length);
        m_host.Yield();
    }
    Log(LogKind::Success, _("EEPROM Memory Read Success"));
    m_host.SetStatus(_("Idle"));
    m_host.SetPercentText("100%");
    m_req.m_bDataValid = true;
    return true;
}

bool TaskEngine::ReadFuses()
{
    if (!Requested(TASK_READ_FUSES))
        return true;
    const CAVRChip& chip = *m_req.m_pChip;
    Programmer* prog = m_req.m_pProg;
    struct FuseRead
    {
        bool present;
        wxString reading;
        wxString done;
        std::function<bool()> read;
    };
    const FuseRead reads[] = {
        {chip.m_bLowFuse, _("Reading Low Fuse Byte ..."), _("Low Fuse Byte Read Successfuly"),
         [&] { return prog->ReadFuse(FuseMemory::Low, &m_req.m_nLowFuse); }},
        {chip.m_bHighFuse, _("Reading High Fuse Byte ..."), _("High Fuse Byte Read Successfuly"),
         [&] { return prog->ReadFuse(FuseMemory::High, &m_req.m_nHighFuse); }},
        {chip.m_bExtFuse, _("Reading Extended Fuse Byte ..."), _("Extended Fuse Byte Read Successfuly"),
         [&] { return prog->ReadFuse(FuseMemory::Extended, &m_req.m_nExtFuse); }},
        {chip.m_bLockByte, _("Reading Lock Byte ..."), _("Lock Byte Read Successfuly"),
         [&] { return prog->ReadFuse(FuseMemory::Lock, &m_req.m_nLockByte); }},
        {chip.m_bCalibration, _("Reading Calibration Byte ..."), _("Calibration Byte Read Successfuly"),
         [&] { return prog->ReadCalibrationBytes(&m_req.m_nCalibration); }},
    };

    m_req.m_bDataValid = false;
    SetGaugeRange(FUSE_GAUGE_RANGE);
    for (const FuseRead& r : reads)
    {
        if (!r.present)
            continue;
        BeginByteStep(r.reading);
        if (!r.read())
            return ProgrammerFailure();
        EndByteStep(LogKind::Success, r.done);
    }
    m_req.m_bDataValid = true;
    return true;
}

// One fuse byte to write and read back: its texts, the value and the
// programmer's calls for it.
struct TaskEngine::FuseWrite
{
    bool wanted;
    wxString writing;
    wxString written;
    wxString verifying;
    uint8_t value;
    std::function<bool(uint8_t)> write;
    std::function<bool(uint8_t*)> read;
    FuseByte byte;
    const CFuseLayout* layout; // nullptr: none
};

bool TaskEngine::WriteFuses()
{
    if (!Requested(TASK_WRITE_FUSES))
        return true;
    const CAVRChip& chip = *m_req.m_pChip;
    Programmer* prog = m_req.m_pProg;
    // Which bits a read-back compares (the found chip's); without the file
    // every bit is compared by the rule for a byte without a layout.
    std::unique_ptr<ChipFuseLayouts> layouts;
    {
        wxLogNull quiet;
        layouts = std::make_unique<ChipFuseLayouts>(
            m_pFuseChip ? *m_pFuseChip : chip,
            m_req.m_strFuseLayoutFile.empty() ? FuseLayoutPath() : m_req.m_strFuseLayoutFile);
    }
    const FuseWrite writes[] = {
        {chip.m_bLowFuse && m_req.m_bWriteLowFuse, _("Writing Low Fuse Byte ..."),
         _("Low Fuse Byte Written Successfuly"), _("Verifying Low Fuse Byte ..."), m_req.m_nLowFuse,
         [prog](uint8_t v) { return prog->WriteFuse(FuseMemory::Low, v); },
         [prog](uint8_t* v) { return prog->ReadFuse(FuseMemory::Low, v); }, FuseByte::Low, layouts->Layout(FuseByte::Low)},
        {chip.m_bHighFuse && m_req.m_bWriteHighFuse, _("Writing High Fuse Byte ..."),
         _("High Fuse Byte Written Successfuly"), _("Verifying High Fuse Byte ..."), m_req.m_nHighFuse,
         [prog](uint8_t v) { return prog->WriteFuse(FuseMemory::High, v); },
         [prog](uint8_t* v) { return prog->ReadFuse(FuseMemory::High, v); }, FuseByte::High, layouts->Layout(FuseByte::High)},
        {chip.m_bExtFuse && m_req.m_bWriteExtFuse, _("Writing Extended Fuse Byte ..."),
         _("Extended Fuse Byte Written Successfuly"), _("Verifying Extended Fuse Byte ..."), m_req.m_nExtFuse,
         [prog](uint8_t v) { return prog->WriteFuse(FuseMemory::Extended, v); },
         [prog](uint8_t* v) { return prog->ReadFuse(FuseMemory::Extended, v); }, FuseByte::Ext, layouts->Layout(FuseByte::Ext)},
    };

    // Only a step that writes a byte takes the gauge over.
    const bool lockWanted = chip.m_bLockByte && m_req.m_bWriteLockByte;
    if (lockWanted || std::any_of(std::begin(writes), std::end(writes), [](const FuseWrite& f) { return f.wanted; }))
        SetGaugeRange(FUSE_GAUGE_RANGE);
    for (const FuseWrite& fuse : writes)
    {
        if (fuse.wanted && !WriteVerifiedFuse(fuse))
            return false;
    }
    m_changes.fusesWritten = true;
    if (lockWanted)
    {
        // The lock byte is not read back.
        BeginByteStep(_("Writing Lock Byte ..."));
        m_changes.fusesWritten = true;
        if (!prog->WriteFuse(FuseMemory::Lock, m_req.m_nLockByte))
            return ProgrammerFailure();
        EndByteStep(LogKind::Success, _("Lock Byte Written Successfuly"));
    }
    return true;
}

// Writes one fuse byte and reads it back. A byte that reads back different
// marks the run failed but does not stop it.
bool TaskEngine::WriteVerifiedFuse(const FuseWrite& fuse)
{
    BeginByteStep(fuse.writing);
    m_changes.fusesWritten = true;
    if (!fuse.write(fuse.value))
        return ProgrammerFailure();
    EndByteStep(LogKind::Success, fuse.written);

    BeginByteStep(fuse.verifying);
    uint8_t readBack = 0;
    if (!fuse.read(&readBack))
        return ProgrammerFailure();
    m_req.m_ReadBackFuses[fuse.byte] = readBack;
    if (FuseReadBackMatches(fuse.value, readBack, fuse.layout))
    {
        EndByteStep(LogKind::Success, _("Verification OK"));
    }
    else
    {
        m_bSucceeded = false;
        EndByteStep(LogKind::Error, _("Verification Failed !"));
    }
    return true;
}

void TaskEngine::EndPhase()
{
    Programmer* prog = m_req.m_pProg;
    // Every write has ended when its step returns (the chip's own times or
    // its RDY/BSY answer, the firmware's page waits, the pause after each
    // fuse and lock byte), so power goes off at once.
    if (prog && prog->IsOpen())
    {
        Log(LogKind::Message, _("Powering Off ..."));
        if (prog->LeaveProgramming())
            Log(LogKind::Success, _("Power Turned Off"));
        else
            Log(LogKind::Error, _("Power Off Failed"));
        prog->Close();
    }
    const bool leftOut = !m_req.m_FusesLeftOut.empty();
    const bool complete = m_bSucceeded && !m_bSkipped && !leftOut;
    m_req.m_bStepSkipped = m_bSkipped;
    if (complete)
    {
        // A finished task shows a full gauge, also one whose steps never
        // moved it (detection, erase).
        if (m_nGaugeRange <= 0)
            SetGaugeRange(1);
        SetGaugeValue(m_nGaugeRange);
        m_host.SetPercentText("100%");
    }
    else
    {
        // A skipped run shows where it was skipped, not the full gauge of a
        // later step; any other stays where it stopped. The percent text
        // follows, which the elapsed-time timer no longer does.
        if (m_bSkipped && m_bSucceeded)
        {
            SetGaugeRange(m_nSkippedRange);
            SetGaugeValue(m_nSkippedValue);
        }
        m_host.SetPercentText(PercentText(m_nGaugeValue, m_nGaugeRange));
    }
    if (m_req.m_bAborted)
    {
        // The user knows why the run ended; no failure box for it.
        m_host.AddBanner(LogKind::Error, _("* * * T A S K   A B O R T E D * * *"));
        LogChipState();
    }
    else if (m_req.m_bFuseWriteRefused)
    {
        // Nothing failed: the user chose to keep the chip's fuses. What was
        // written before the question (nothing, so far) is said after it.
        m_host.AddBanner(LogKind::Warning, _("Fuses not written: the chip was left as it was"));
        if (m_changes.erased || m_changes.flash != ChipChanges::Memory::Untouched
            || m_changes.eeprom != ChipChanges::Memory::Untouched)
            LogChipState();
    }
    else if (complete)
    {
        m_host.AddBanner(LogKind::Success, _(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y"));
    }
    else if (m_bSucceeded && !m_bSkipped)
    {
        m_host.AddBanner(LogKind::Warning, wxString::Format(_("* * * Task completed without %s * * *"),
                                                            FuseByteNames(m_req.m_FusesLeftOut)));
    }
    else if (m_bSucceeded)
    {
        m_host.AddBanner(LogKind::Warning, _("* * * Task completed without verification * * *"));
        LogChipState();
    }
    else
    {
        m_host.AddBanner(LogKind::Error, _("* * * T A S K   F A I L E D ! * * *"));
        m_host.AddBanner(LogKind::Error, _("* * * P L E A S E   R E T R Y   A G A I N * * *"));
        // A run that was to write the chip says what it left there, as an
        // aborted one does; a failed erase alone has nothing to add to its
        // own line.
        if (Requested(TASK_WRITE_FLASH | TASK_WRITE_EEPROM | TASK_WRITE_FUSES))
            LogChipState();
        if (m_req.m_bWrongChipRefused)
            LogFoundChip();
        m_host.ShowError(_("Task Failed ! Please Retry Again."), _("Error"));
    }
    Log(LogKind::Message, _("Thank you"));
    // Nothing is left to skip.
    m_host.EnableSkip(false);
    m_host.EnableClose(true);
    m_host.EnableAbort(false);
    m_host.StopElapsedTimer();
    // A run that skipped a step stays open, so its warning is read.
    if (complete && m_settings.bAutoCloseProgressWindow)
        m_host.RequestClose();
}

// After a wrong chip answered No: the chip that is there, and how to take it.
void TaskEngine::LogFoundChip()
{
    const CAVRChip* found = FoundChip();
    if (found && found != m_req.m_pChip)
        Log(LogKind::Message,
            wxString::Format(_("Found on the programmer: %s (Chip > Detect Chip selects it)"), found->m_strName));
}

void TaskEngine::LogChipState()
{
    for (const ChipStateLine& line : ChipStateLines(m_changes))
        Log(line.kind, line.text);
}

void TaskEngine::SetGaugeRange(int range)
{
    m_nGaugeRange = range;
    // The value of the step before is no value of this one.
    m_nGaugeValue = std::min(m_nGaugeValue, range);
    m_host.SetGaugeRange(range);
}

void TaskEngine::NoteSkipped()
{
    if (!m_bSkipped)
    {
        m_nSkippedRange = m_nGaugeRange;
        m_nSkippedValue = m_nGaugeValue;
    }
    m_bSkipped = true;
}

void TaskEngine::SetGaugeValue(int value)
{
    // The last block may end past the memory's size.
    m_nGaugeValue = std::min(value, m_nGaugeRange);
    m_host.SetGaugeValue(m_nGaugeValue);
}

void TaskEngine::LogWithStatus(LogKind kind, const wxString& text)
{
    Log(kind, text);
    m_host.SetStatus(text);
}

void TaskEngine::BeginByteStep(const wxString& text)
{
    LogWithStatus(LogKind::Message, text);
    m_host.SetPercentText("0%");
    SetGaugeValue(0);
    m_host.Yield();
    m_host.Sleep(FUSE_WAIT);
}

void TaskEngine::EndByteStep(LogKind kind, const wxString& text)
{
    Log(kind, text);
    m_host.SetStatus(_("Idle"));
    m_host.SetPercentText("100%");
    SetGaugeValue(FUSE_GAUGE_RANGE);
    m_host.Yield();
    m_host.Sleep(FUSE_WAIT);
}

bool TaskEngine::Fail()
{
    m_bSucceeded = false;
    return false;
}

bool TaskEngine::ProgrammerFailure()
{
    Log(LogKind::Error, _("Programmer Not Responding"));
    Log(LogKind::Message, _("Please Disconnect The Programmer and Connect after few seconds"));
    m_host.SetStatus(_("Error !"));
    return Fail();
}

bool TaskEngine::Mismatch(const MemoryDifferences& differences)
{
    Log(LogKind::Error, wxString::Format(_("Mismatch at Location 0x%08X"), differences.Ranges().front().first));
    for (const wxString& line : differences.Lines())
    {
        Log(LogKind::Error, line);
        m_req.m_DifferenceLines.push_back(line);
    }
    Log(LogKind::Error, _("TASK FAILED. PLEASE RETRY"));
    m_host.SetStatus(_("Error !"));
    return Fail();
}

bool TaskEngine::AbortedBeforeWriting()
{
    if (!Requested(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM | TASK_WRITE_FUSES))
        return false;
    return Aborted();
}

bool TaskEngine::Aborted()
{
    // While the window asks whether to abort, the task waits here: a Yes
    // stops it where the user pressed Abort, a No lets it go on.
    while (m_req.m_bAbortAsked && !m_req.m_bAbort)
    {
        m_req.m_bHeld = true;
        m_host.Sleep(HOLD_POLL_MS);
        m_host.Yield();
    }
    m_req.m_bHeld = false;
    if (!m_req.m_bAbort)
        return false;
    // The gauge stays where the run stopped (the end phase sets the percent
    // text to match).
    Log(LogKind::Warning, _("Aborted By User"));
    m_host.SetStatus(_("Idle"));
    m_req.m_bAborted = true;
    m_bSucceeded = false;
    return true;
}
