#include "frame/ProgrammingRequests.h"

#include <algorithm>
#include <cstring>

#include <wx/intl.h>

#include "frame/AVRChip.h"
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

void EraseUnreadImages(ProgCommand command, const CAVRChip& chip, uint8_t* flash, uint8_t* eeprom)
{
    const bool flashRead = command == ProgCommand::ReadFlash || command == ProgCommand::ReadAll;
    const bool eepromRead = command == ProgCommand::ReadEEPROM || command == ProgCommand::ReadAll;
    if (flashRead)
        std::memset(flash, 0xFF, std::min(chip.m_nFlashSize, FLASH_IMAGE_SIZE));
    if (eepromRead)
        std::memset(eeprom, 0xFF, EEPROM_IMAGE_SIZE);
}
