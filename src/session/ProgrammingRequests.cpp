#include "session/ProgrammingRequests.h"

#include <algorithm>
#include <cstring>

#include <wx/intl.h>

#include "chips/AVRChip.h"
#include "tasks/TaskRequest.h"

CommandRequest RequestFor(ProgCommand command, const CAVRChip& chip)
{
    const bool hasEEPROM = chip.m_nEEPROMSize != 0;
    switch (command)
    {
    case ProgCommand::ReadFlash:
        return {TASK_READ_FLASH, true, false};
    case ProgCommand::ReadEEPROM:
        return {TASK_READ_EEPROM, true, true};
    case ProgCommand::ReadAll:
        return {TASK_READ_FLASH | TASK_READ_FUSES | (hasEEPROM ? TASK_READ_EEPROM : 0u), true, true};
    case ProgCommand::ReadFuses:
        return {TASK_READ_FUSES, false, false};
    case ProgCommand::WriteFlash:
        return {TASK_ERASE_CHIP | TASK_WRITE_FLASH, true, false};
    case ProgCommand::WriteEEPROM:
        return {TASK_WRITE_EEPROM, true, true};
    case ProgCommand::WriteAll:
        return {TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_FUSES
                    | (hasEEPROM ? TASK_WRITE_EEPROM : 0u),
                true, true};
    case ProgCommand::WriteFuses:
        return {TASK_WRITE_FUSES, false, false};
    case ProgCommand::ChipErase:
        return {TASK_ERASE_CHIP, true, false};
    case ProgCommand::DetectChip:
        return {TASK_DETECT_CHIP, false, false};
    case ProgCommand::VerifyFlash:
        return {TASK_VERIFY_FLASH, true, false};
    case ProgCommand::VerifyEEPROM:
        return {TASK_VERIFY_EEPROM, false, true};
    case ProgCommand::VerifyAll:
        return {TASK_VERIFY_FLASH | (hasEEPROM ? TASK_VERIFY_EEPROM : 0u), true, true};
    }
    return {};
}

ReadFailureNotice NoDataNotice(ProgCommand command)
{
    switch (command)
    {
    case ProgCommand::ReadFlash:
    case ProgCommand::ReadAll:
        return {_("No Data Read !"), _("Read Error !")};
    case ProgCommand::ReadEEPROM:
        return {_("No Data Read from Chip !"), _("Read Error")};
    case ProgCommand::ReadFuses:
        return {_("No Data Read"), _("Warning")};
    default:
        return {};
    }
}

bool ReadsFlash(ProgCommand command)
{
    return command == ProgCommand::ReadFlash || command == ProgCommand::ReadAll;
}

bool ReadsEEPROM(ProgCommand command)
{
    return command == ProgCommand::ReadEEPROM || command == ProgCommand::ReadAll;
}

void EraseUnreadImages(ProgCommand command, const CAVRChip& chip, uint8_t* flash, uint8_t* eeprom)
{
    if (ReadsFlash(command))
        std::memset(flash, 0xFF, std::min(chip.m_nFlashSize, FLASH_IMAGE_SIZE));
    if (ReadsEEPROM(command))
        std::memset(eeprom, 0xFF, EEPROM_IMAGE_SIZE);
}

namespace
{
bool Blank(const uint8_t* data, uint32_t size)
{
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0xFF; });
}
}

bool FlashImageBlank(const CAVRChip& chip, const uint8_t* flash)
{
    return Blank(flash, std::min(chip.m_nFlashSize, FLASH_IMAGE_SIZE));
}

wxString BlankFlashQuestion(const TaskRequest& request)
{
    const bool eeprom = (request.m_nTasks & TASK_WRITE_EEPROM) != 0;
    const bool fuses = (request.m_nTasks & TASK_WRITE_FUSES) != 0
                       && (request.m_bWriteLowFuse || request.m_bWriteHighFuse || request.m_bWriteExtFuse
                           || request.m_bWriteLockByte);
    if (eeprom && fuses)
        return _("The flash image is empty: the chip will be erased and its flash left empty; the EEPROM and the "
                 "ticked fuse and lock bytes will be written. Continue?");
    if (eeprom)
        return _("The flash image is empty: the chip will be erased and its flash left empty; the EEPROM will be "
                 "written. Continue?");
    if (fuses)
        return _("The flash image is empty: the chip will be erased and its flash left empty; the ticked fuse and "
                 "lock bytes will be written. Continue?");
    return _("The flash image is empty: the chip will only be erased. Continue?");
}

bool WriteAllWritesEEPROM(const CAVRChip& chip, const uint8_t* eeprom, bool eepromFileLoaded)
{
    const uint32_t size = std::min(chip.m_nEEPROMSize, EEPROM_IMAGE_SIZE);
    return size != 0 && (eepromFileLoaded || !Blank(eeprom, size));
}

bool BurnsAChip(const TaskRequest& result)
{
    return result.m_bFlashVerified && !result.m_bAborted && !result.m_bStepSkipped;
}
