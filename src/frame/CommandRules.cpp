#include "frame/CommandRules.h"

#include "frame/FrameIds.h"

bool CommandNeedsChip(int id)
{
    if (id >= ID_READ_WRITE_FIRST && id <= ID_READ_WRITE_LAST)
        return true;
    if (id >= ID_MNU_RECENT_FIRST && id <= ID_MNU_RECENT_LAST)
        return true;
    switch (id)
    {
    case ID_MNU_OPEN_FLASH:
    case ID_MNU_OPEN_EEPROM:
    case ID_MNU_RELOAD:
    case ID_MNU_SAVE:
    case ID_MNU_READ_FUSES:
    case ID_MNU_WRITE_FUSES:
    case ID_WXBUTTONWRITEFUSE:
    case ID_MNU_CHIP_ERASE:
    case ID_TOOL_CHIP_INFO:
    case ID_MNU_DETECT_CHIP:
    case ID_WXBITMAPBUTTONCONFIGURECLOCK:
    case ID_MNU_VERIFY_FLASH:
    case ID_MNU_VERIFY_EEPROM:
    case ID_MNU_VERIFY_ALL:
    case ID_MNU_BACKUP_CHIP:
    case ID_MNU_RESTORE_CHIP:
        return true;
    default:
        return false;
    }
}

bool IsCommandEnabled(int id, const CAVRChip* chip, bool flashFileLoaded)
{
    if (!chip)
        return !CommandNeedsChip(id);
    switch (id)
    {
    case ID_MNU_READ_EEPROM:
    case ID_MNU_WRITE_EEPROM:
    case ID_MNU_OPEN_EEPROM:
    case ID_MNU_VERIFY_EEPROM:
        return chip->m_nEEPROMSize != 0;
    case ID_MNU_RELOAD:
        return flashFileLoaded;
    default:
        return true;
    }
}
