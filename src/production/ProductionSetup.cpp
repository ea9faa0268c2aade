#include "production/ProductionSetup.h"

#include <limits>

#include <wx/filename.h>
#include <wx/intl.h>

#include "session/ProgrammingRequests.h"
#include "tasks/TaskRequest.h"

namespace
{
// A 32-bit number, decimal or "0x" hexadecimal; nothing else around it.
bool ParseNumber(const wxString& typed, uint32_t& number)
{
    wxString text = typed;
    text.Trim(true).Trim(false);
    int base = 10;
    if (text.Lower().StartsWith("0x"))
    {
        text = text.Mid(2);
        base = 16;
    }
    // wx accepts a sign and leading blanks; a serial number has neither.
    if (text.empty() || !wxIsxdigit(text[0]))
        return false;
    unsigned long long value = 0;
    if (!text.ToULongLong(&value, base) || value > std::numeric_limits<uint32_t>::max())
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}
}

bool JobFromWindow(const WindowJob& window, const CAVRChip& chip, ProductionJob& job, wxString& message)
{
    TaskRequest fuses;
    if (!CollectFuseRequest(window.fuses, fuses, &message))
        return false;
    if (FlashImageBlank(chip, window.flash))
    {
        message = _("The flash image is blank: load the firmware before a production run.");
        return false;
    }
    job.chip = window.chip;
    job.flash.assign(window.flash, window.flash + FLASH_IMAGE_SIZE);
    job.eeprom.assign(window.eeprom, window.eeprom + EEPROM_IMAGE_SIZE);
    job.writeFlash = true;
    job.writeEEPROM = WriteAllWritesEEPROM(chip, window.eeprom, window.eepromFileLoaded);
    const bool present[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse, chip.m_bLockByte};
    job.lowFuse = fuses.m_nLowFuse;
    job.highFuse = fuses.m_nHighFuse;
    job.extFuse = fuses.m_nExtFuse;
    job.lockByte = fuses.m_nLockByte;
    job.writeLowFuse = fuses.m_bWriteLowFuse && present[FUSE_BOX_LOW];
    job.writeHighFuse = fuses.m_bWriteHighFuse && present[FUSE_BOX_HIGH];
    job.writeExtFuse = fuses.m_bWriteExtFuse && present[FUSE_BOX_EXT];
    job.writeLockByte = fuses.m_bWriteLockByte && present[FUSE_BOX_LOCK];
    job.settings = window.settings;
    return true;
}

bool ApplySerialOptions(const SerialOptions& options, const CAVRChip& chip, ProductionJob& job, uint32_t& start,
                        uint32_t& step, wxString& message)
{
    job.serial = options.enabled;
    if (!options.enabled)
        return true;
    std::string error;
    if (!SerialFormat::Parse(std::string(options.format.utf8_str()), job.serialFormat, error))
    {
        message = wxString::Format(_("Serial number format: %s"), wxString::FromUTF8(error));
        return false;
    }
    if (!ParseNumber(options.address, job.serialAddress))
    {
        message = _("Serial number address: enter a number (such as 16 or 0x10).");
        return false;
    }
    if (!ParseNumber(options.start, start))
    {
        message = _("First serial number: enter a number from 0 to 4294967295.");
        return false;
    }
    if (!ParseNumber(options.step, step) || step == 0)
    {
        message = _("Serial number step: enter a number from 1 to 4294967295.");
        return false;
    }
    job.serialInEEPROM = options.inEEPROM;
    const std::string problem = CheckJob(job, chip);
    if (!problem.empty())
    {
        message = wxString::FromUTF8(problem);
        return false;
    }
    return true;
}

wxString DefaultProductionLog(const wxString& projectFile)
{
    if (projectFile.empty())
        return "production.csv";
    const wxFileName project(projectFile);
    return wxFileName(project.GetPath(), project.GetName() + "-production.csv").GetFullPath();
}

wxString SerialNumberFile(const wxString& logFile)
{
    wxFileName store(logFile);
    store.SetExt("next-serial");
    return store.GetFullPath();
}

TileView ViewOf(const ProgrammerTile& tile)
{
    TileView view;
    view.detail = wxString::FromUTF8(tile.serial);
    switch (tile.state)
    {
    case ProgrammerTile::State::Waiting:
        view.state = _("waiting");
        break;
    case ProgrammerTile::State::Programming:
        view.state = wxString::Format(_("programming %d %%"), tile.percent);
        view.colour = TileColour::Blue;
        break;
    case ProgrammerTile::State::Pass:
        view.state = _("PASS");
        view.colour = TileColour::Green;
        break;
    case ProgrammerTile::State::Fail:
        view.state = _("FAIL");
        view.colour = TileColour::Red;
        view.detail = wxString::FromUTF8(tile.reason);
        break;
    case ProgrammerTile::State::Lost:
        view.state = _("lost");
        view.colour = TileColour::Dark;
        view.detail = wxString::FromUTF8(tile.reason);
        break;
    case ProgrammerTile::State::Stopped:
        view.state = _("stopped");
        break;
    }
    view.counts = wxString::Format(_("passed %u, failed %u"), tile.passed, tile.failed);
    return view;
}

wxString TotalsText(const ProductionTotals& totals)
{
    return wxString::Format(_("Passed: %u   Failed: %u   Boards per hour: %.0f"), totals.passed, totals.failed,
                            totals.BoardsPerHour());
}
