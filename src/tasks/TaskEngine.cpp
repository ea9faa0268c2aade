#include "tasks/TaskEngine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>

#include "Fuse/ChipFuseLayouts.h"
#include "frame/AVRChip.h"
#include "programmer/AccessHint.h"
#include "frame/ChipDetection.h"
#include "programmer/DUZAvid.h"
#include "programmer/IspClock.h"
#include "tasks/IspClockMemory.h"
#include "settings/Settings.h"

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

bool IsBlank(const uint8_t* data, uint32_t length)
{
    return std::all_of(data, data + length, [](uint8_t b) { return b == BLANK; });
}

// Length of the next read from `address` towards `end`: as long as the
// firmware takes, and never across a 64 KiB segment.
uint32_t ReadLength(uint32_t address, uint32_t end)
{
    const uint32_t segmentEnd = (address / SEGMENT_SIZE + 1) * SEGMENT_SIZE;
    return std::min({end, segmentEnd, address + READ_BLOCK}) - address;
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
};

TaskEngine::TaskEngine(TaskRequest& request, TaskHost& host, const Settings& settings)
    : m_req(request), m_host(host), m_settings(settings)
{
}

bool TaskEngine::Run()
{
    m_host.StopTaskTimer();
    m_bSucceeded = true;
    m_bSignatureSettled = false;
    // Each step returns false to end the run early; the end phase always runs.
    CheckRequest() && FindProgrammer() && PowerOnTarget() && CheckChip() && Erase()
        && WriteFlash() && ReadFlash() && WriteEEPROM() && ReadEEPROM() && ReadFuses()
        && WriteFuses();
    EndPhase();
    return m_bSucceeded;
}

// A chip record the images cannot hold, or one whose page size would keep
// the write loop from advancing, is refused before the chip is touched.
bool TaskEngine::CheckRequest()
{
    const CAVRChip* chip = m_req.m_pChip;
    const bool usesFlash = Requested(TASK_WRITE_FLASH | TASK_READ_FLASH);
    const bool usesEEPROM = Requested(TASK_WRITE_EEPROM | TASK_READ_EEPROM);
    const bool detectsOnly = m_req.m_nTasks == TASK_DETECT_CHIP;
    if (!m_req.m_pProg || (!chip && !detectsOnly) || (detectsOnly && !m_req.m_pChips)
        || (usesFlash && !m_req.m_pFlash) || (usesEEPROM && !m_req.m_pEEPROM))
    {
        Log(LogKind::Error, _("Invalid Task Request"));
        m_req.m_bDataValid = false;
        return Fail();
    }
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

bool TaskEngine::FindProgrammer()
{
    Log(LogKind::Message, _("Autodetecting Programmer ..."));
    if (!m_req.m_pProg->Open())
    {
        Log(LogKind::Error, _("No Supported Programmer Found"));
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
    const int fixedClock = ValidIspClock(m_settings.nISPClock);
    const bool automatic = fixedClock == ISP_CLOCK_AUTOMATIC;
    const int firstClock = automatic ? AutomaticStartClock() : fixedClock;
    const bool clockSet = SetIspClock(firstClock);
    if (clockSet && automatic)
        return PowerOnAutomatic(firstClock);
    for (int attempt = 1;; ++attempt)
    {
        if (m_req.m_pProg->PowerOn())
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
    const DUZAvid::ClockResult result = m_req.m_pProg->SetISPClock(option);
    if (result == DUZAvid::ClockResult::Unsupported)
        Log(LogKind::Warning, _("The programmer keeps its own ISP clock"));
    return result == DUZAvid::ClockResult::Set;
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
    DUZAvid* prog = m_req.m_pProg;
    for (;; --option)
    {
        uint32_t signature = 0;
        const SignatureProbe probe = prog->PowerOn() ? ProbeSignature(&signature) : SignatureProbe::Unsettled;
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
        prog->PowerOff();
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

// Settled: two reads agree on a signature that looks like a chip's.
TaskEngine::SignatureProbe TaskEngine::ProbeSignature(uint32_t* signature)
{
    uint32_t second = 0;
    if (!m_req.m_pProg->ReadSignature(signature) || !m_req.m_pProg->ReadSignature(&second))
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
        if (!m_host.AskYesNo(_("Incorrect Chip Found! Continue ?"), _("Confirm")))
        {
            m_req.m_bDataValid = false;
            return Fail();
        }
        Log(LogKind::Warning, _("Continuing with user's permission"));
    }
    m_host.Yield();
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
        if (!m_req.m_pProg->ChipErase(chip.m_nEraseDelayUs, chip.m_bPollReady))
        {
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

    m_host.EnableSkip(false);
    m_host.SetGaugeRange(size);
    m_host.SetGaugeValue(0);
    LogWithStatus(LogKind::Message, _("Writing Flash Memory..."));
    // Whole pages only, each request starting a page (first-block flag), so
    // the firmware writes every page as its last byte arrives and no request
    // leaves a page open; blank pages are not sent.
    const uint32_t pagesPerRequest = std::max<uint32_t>(1, WRITE_BLOCK / page);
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
        if (!m_req.m_pProg->WriteFlash(a, image + a, end - a, page, 1))
            return ProgrammerFailure();
        a = end;
        if (Aborted(size))
            return false;
        m_host.SetGaugeValue(a);
        m_host.Yield();
    }
    Log(LogKind::Success, _("Flash Memory Written Successfully"));
    return !m_settings.bVerifyFlashWrite || VerifyFlash();
}

bool TaskEngine::VerifyFlash()
{
    DUZAvid* prog = m_req.m_pProg;
    const Verification v{
        m_req.m_pChip->m_nFlashSize,
        FLASH_BLOCK,
        m_req.m_pFlash,
        [prog](uint32_t a, uint8_t* buf, int n) { return prog->ReadFlash(a, buf, n); },
        m_settings.bFastFlashVerification,
        true,
        _("Verifying Flash Memory"),
        _("Verifying Flash Memory ..."),
        _("Flash Memory Verification Skiped By User"),
        _("Flash Memory Verification Success"),
    };
    const Outcome outcome = VerifyMemory(v);
    if (outcome == Outcome::Stop)
        return false;
    if (outcome == Outcome::Done)
        m_req.m_bFlashVerified = true;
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
    std::vector<uint8_t> buffer(READ_BLOCK);
    m_host.EnableSkip(true);
    if (v.clearSkip)
        m_req.m_bSkip = false;
    m_host.SetStatus(v.status);
    Log(LogKind::Message, v.started);
    m_host.SetGaugeValue(0);
    // Blank image blocks may be passed over (fast verification); every run
    // of blocks between them is read in requests as long as the firmware
    // takes.
    auto skippable = [&v](uint32_t a) { return v.fast && IsBlank(v.image + a, v.block); };
    for (uint32_t a = 0; a < v.size;)
    {
        uint32_t next = a + v.block;
        if (a % v.block != 0 || !skippable(a))
        {
            const uint32_t limit = a + ReadLength(a, v.size);
            next = std::min((a / v.block + 1) * v.block, limit);
            while (next < limit && !skippable(next))
                next = std::min(next + v.block, limit);
            const uint32_t length = next - a;
            if (!v.read(a, buffer.data(), length))
            {
                ProgrammerFailure();
                return Outcome::Stop;
            }
            for (uint32_t i = 0; i < length; ++i)
            {
                if (buffer[i] != v.image[a + i])
                {
                    Mismatch(a + i);
                    return Outcome::Stop;
                }
            }
        }
        a = next;
        if (Aborted(v.size))
            return Outcome::Stop;
        if (m_req.m_bSkip)
        {
            m_host.SetGaugeValue(v.size);
            Log(LogKind::Warning, v.skipped);
            m_host.SetStatus(_("Idle"));
            return Outcome::Skipped;
        }
        m_host.SetGaugeValue(std::min(a, v.size));
        m_host.Yield();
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
    m_host.SetGaugeRange(size);
    m_host.SetGaugeValue(0);
    m_host.Yield();
    std::memset(image, BLANK, FLASH_CLEAR_SIZE);
    for (uint32_t a = 0, length = 0; a < size; a += length)
    {
        length = ReadLength(a, size);
        if (!m_req.m_pProg->ReadFlash(a, image + a, length))
        {
            m_req.m_bDataValid = false;
            return ProgrammerFailure();
        }
        if (Aborted(size))
        {
            m_req.m_bDataValid = false;
            return false;
        }
        m_host.SetGaugeValue(a + length);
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
    m_host.SetGaugeRange(size);
    m_host.SetGaugeValue(0);
    LogWithStatus(LogKind::Message, _("Writing EEPROM Memory..."));
    if (!ReadChipEEPROM())
        return ProgrammerFailure();
    bool skipped = false;
    for (uint32_t a = 0; a < size; a += EEPROM_BLOCK)
    {
        if (!WriteEEPROMBlock(a))
            return ProgrammerFailure();
        if (Aborted(size))
            return false;
        if (m_req.m_bSkip)
        {
            m_host.SetGaugeValue(size);
            Log(LogKind::Warning, _("EEPROM Memory Write Skiped By User"));
            m_host.SetStatus(_("Idle"));
            skipped = true;
            break;
        }
        m_host.SetGaugeValue(a + EEPROM_BLOCK);
        m_host.Yield();
    }
    if (!skipped)
        Log(LogKind::Success, _("EEPROM Memory Written Successfully"));
    if (!m_settings.bVerifyEEPROMWrite)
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
        length = ReadLength(a, size);
        if (!m_req.m_pProg->ReadEEPROM(a, m_chipEEPROM.data() + a, length))
            return false;
        m_host.Yield();
    }
    return true;
}

// Writes the bytes of one block that differ from the chip; a block the chip
// already holds costs no request. A chip whose EEPROM write time is known is
// written through its own instructions (a page at a time where it has the
// page instructions) and waited for by that time or its RDY/BSY answer; the
// firmware's EEPROM request waits far longer per byte.
bool TaskEngine::WriteEEPROMBlock(uint32_t address)
{
    const CAVRChip& chip = *m_req.m_pChip;
    const uint8_t* image = m_req.m_pEEPROM;
    const uint32_t end = std::min<uint32_t>(address + EEPROM_BLOCK, m_chipEEPROM.size());
    DUZAvid* prog = m_req.m_pProg;
    const uint32_t writeUs = chip.m_nEEPROMWriteUs;
    const uint32_t page = chip.m_nEEPROMPageSize;
    if (writeUs > 0 && page > 0 && (page & (page - 1)) == 0 && EEPROM_BLOCK % page == 0)
    {
        for (uint32_t p = address; p < end; p += page)
        {
            bool loaded = false;
            // Only the loaded bytes of a page are written.
            for (uint32_t a = p; a < std::min(p + page, end); ++a)
            {
                if (image[a] == m_chipEEPROM[a])
                    continue;
                if (!prog->LoadEEPROMPageByte(a, static_cast<int>(page), image[a]))
                    return false;
                loaded = true;
            }
            if (loaded
                && (!prog->WriteEEPROMPage(p, static_cast<int>(page)) || !prog->WaitReady(writeUs, chip.m_bPollReady)))
                return false;
        }
        return true;
    }
    if (writeUs > 0)
    {
        for (uint32_t a = address; a < end; ++a)
        {
            if (image[a] != m_chipEEPROM[a]
                && (!prog->WriteEEPROMByte(a, image[a]) || !prog->WaitReady(writeUs, chip.m_bPollReady)))
                return false;
        }
        return true;
    }
    for (uint32_t a = address; a < end;)
    {
        if (image[a] == m_chipEEPROM[a])
        {
            ++a;
            continue;
        }
        uint32_t runEnd = a + 1;
        while (runEnd < end && image[runEnd] != m_chipEEPROM[runEnd])
            ++runEnd;
        if (!m_req.m_pProg->WriteEEPROM(a, image + a, runEnd - a))
            return false;
        a = runEnd;
    }
    return true;
}

bool TaskEngine::VerifyEEPROM()
{
    DUZAvid* prog = m_req.m_pProg;
    // m_bSkip is left as the write left it: a Skip pressed during the write
    // also ends the verification after its first block.
    const Verification v{
        m_req.m_pChip->m_nEEPROMSize,
        EEPROM_BLOCK,
        m_req.m_pEEPROM,
        [prog](uint32_t a, uint8_t* buf, int n) { return prog->ReadEEPROM(a, buf, n); },
        m_settings.bFastEEPROMVerification,
        false,
        _("Verifying EEPROM Memory"),
        _("Verifying EEPROM Memory ..."),
        _("EEPROM Memory Verification Skiped By User"),
        _("EEPROM Memory Verification Success"),
    };
    if (VerifyMemory(v) == Outcome::Stop)
        return false;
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
    m_host.SetGaugeRange(size);
    m_host.SetGaugeValue(0);
    m_host.Yield();
    std::memset(image, BLANK, EEPROM_IMAGE_SIZE);
    for (uint32_t a = 0, length = 0; a < size; a += length)
    {
        length = ReadLength(a, size);
        if (!m_req.m_pProg->ReadEEPROM(a, image + a, length))
            return ProgrammerFailure();
        if (Aborted(size))
            return false;
        m_host.SetGaugeValue(a + length);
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
    DUZAvid* prog = m_req.m_pProg;
    struct FuseRead
    {
        bool present;
        wxString reading;
        wxString done;
        std::function<bool()> read;
    };
    const FuseRead reads[] = {
        {chip.m_bLowFuse, _("Reading Low Fuse Byte ..."), _("Low Fuse Byte Read Successfuly"),
         [&] { return prog->ReadLowFuse(&m_req.m_nLowFuse); }},
        {chip.m_bHighFuse, _("Reading High Fuse Byte ..."), _("High Fuse Byte Read Successfuly"),
         [&] { return prog->ReadHighFuse(&m_req.m_nHighFuse); }},
        {chip.m_bExtFuse, _("Reading Extended Fuse Byte ..."), _("Extended Fuse Byte Read Successfuly"),
         [&] { return prog->ReadExtendedFuse(&m_req.m_nExtFuse); }},
        {chip.m_bLockByte, _("Reading Lock Byte ..."), _("Lock Byte Read Successfuly"),
         [&] { return prog->ReadLockByte(&m_req.m_nLockByte); }},
        {chip.m_bCalibration, _("Reading Calibration Byte ..."), _("Calibration Byte Read Successfuly"),
         [&] { return prog->ReadCalibrationBytes(&m_req.m_nCalibration); }},
    };

    m_req.m_bDataValid = false;
    m_host.SetGaugeRange(FUSE_GAUGE_RANGE);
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
    DUZAvid* prog = m_req.m_pProg;
    // Which bits a read-back compares; without the file every bit is
    // compared by the rule for a byte without a layout.
    std::unique_ptr<ChipFuseLayouts> layouts;
    {
        wxLogNull quiet;
        layouts = std::make_unique<ChipFuseLayouts>(
            chip, m_req.m_strFuseLayoutFile.empty() ? FuseLayoutPath() : m_req.m_strFuseLayoutFile);
    }
    const FuseWrite writes[] = {
        {chip.m_bLowFuse && m_req.m_bWriteLowFuse, _("Writing Low Fuse Byte ..."),
         _("Low Fuse Byte Written Successfuly"), _("Verifying Low Fuse Byte ..."), m_req.m_nLowFuse,
         [prog](uint8_t v) { return prog->WriteLowFuse(v); },
         [prog](uint8_t* v) { return prog->ReadLowFuse(v); }, FuseByte::Low, layouts->Layout(FuseByte::Low)},
        {chip.m_bHighFuse && m_req.m_bWriteHighFuse, _("Writing High Fuse Byte ..."),
         _("High Fuse Byte Written Successfuly"), _("Verifying High Fuse Byte ..."), m_req.m_nHighFuse,
         [prog](uint8_t v) { return prog->WriteHighFuse(v); },
         [prog](uint8_t* v) { return prog->ReadHighFuse(v); }, FuseByte::High, layouts->Layout(FuseByte::High)},
        {chip.m_bExtFuse && m_req.m_bWriteExtFuse, _("Writing Extended Fuse Byte ..."),
         _("Extended Fuse Byte Written Successfuly"), _("Verifying Extended Fuse Byte ..."), m_req.m_nExtFuse,
         [prog](uint8_t v) { return prog->WriteExtendedFuse(v); },
         [prog](uint8_t* v) { return prog->ReadExtendedFuse(v); }, FuseByte::Ext, layouts->Layout(FuseByte::Ext)},
    };

    m_host.SetGaugeRange(FUSE_GAUGE_RANGE);
    for (const FuseWrite& fuse : writes)
    {
        if (fuse.wanted && !WriteVerifiedFuse(fuse))
            return false;
    }
    if (chip.m_bLockByte && m_req.m_bWriteLockByte)
    {
        // The lock byte is not read back.
        BeginByteStep(_("Writing Lock Byte ..."));
        if (!prog->WriteLockByte(m_req.m_nLockByte))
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
    DUZAvid* prog = m_req.m_pProg;
    // Every write has ended when its step returns (the chip's own times or
    // its RDY/BSY answer, the firmware's page waits, the pause after each
    // fuse and lock byte), so power goes off at once.
    if (prog && prog->IsOpen())
    {
        Log(LogKind::Message, _("Powering Off ..."));
        if (prog->PowerOff())
            Log(LogKind::Success, _("Power Turned Off"));
        else
            Log(LogKind::Error, _("Power Off Failed"));
        prog->Close();
    }
    if (m_req.m_bAborted)
    {
        // The user knows why the run ended; no failure box for it.
        Log(LogKind::Error, _("* * * T A S K   A B O R T E D * * *"));
    }
    else if (m_bSucceeded)
    {
        Log(LogKind::Success, _(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y"));
    }
    else
    {
        Log(LogKind::Error, _("* * * T A S K   F A I L E D ! * * *"));
        Log(LogKind::Error, _("* * * P L E A S E   R E T R Y   A G A I N * * *"));
        m_host.ShowError(_("Task Failed ! Please Retry Again."), _("Error"));
    }
    Log(LogKind::Message, _("Thank you"));
    m_host.EnableClose(true);
    m_host.EnableAbort(false);
    m_host.StopElapsedTimer();
    if (m_bSucceeded && m_settings.bAutoCloseProgressWindow)
        m_host.RequestClose();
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
    m_host.SetGaugeValue(0);
    m_host.Yield();
    m_host.Sleep(FUSE_WAIT);
}

void TaskEngine::EndByteStep(LogKind kind, const wxString& text)
{
    Log(kind, text);
    m_host.SetStatus(_("Idle"));
    m_host.SetPercentText("100%");
    m_host.SetGaugeValue(FUSE_GAUGE_RANGE);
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

bool TaskEngine::Mismatch(uint32_t address)
{
    Log(LogKind::Error, wxString::Format(_("Mismatch at Location 0x%08X"), address));
    Log(LogKind::Error, _("TASK FAILED. PLEASE RETRY"));
    m_host.SetStatus(_("Error !"));
    return Fail();
}

bool TaskEngine::Aborted(int endValue)
{
    if (!m_req.m_bAbort)
        return false;
    m_host.SetGaugeValue(endValue);
    // The percent text follows the gauge, which the elapsed-time timer no
    // longer does once the run has ended.
    m_host.SetPercentText("100%");
    Log(LogKind::Warning, _("Aborted By User"));
    m_host.SetStatus(_("Idle"));
    m_req.m_bAborted = true;
    m_bSucceeded = false;
    return true;
}
