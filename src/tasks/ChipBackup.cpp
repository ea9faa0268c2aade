#include "tasks/ChipBackup.h"

#include <algorithm>

#include "chips/AVRChip.h"
#include "tasks/TaskRequest.h"

uint32_t BackupTasks(const CAVRChip& chip)
{
    return TASK_READ_FLASH | TASK_READ_FUSES | (chip.m_nEEPROMSize ? uint32_t(TASK_READ_EEPROM) : 0u);
}

AvrElfImage BackupImage(const TaskRequest& done, const CAVRChip& chip)
{
    AvrElfImage image;
    image.flash.assign(done.m_pFlash, done.m_pFlash + chip.m_nFlashSize);
    if (chip.m_nEEPROMSize)
        image.eeprom.assign(done.m_pEEPROM, done.m_pEEPROM + chip.m_nEEPROMSize);
    // Fuse bytes are placed by their position: low, high, extended.
    const bool present[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse};
    const uint8_t values[] = {done.m_nLowFuse, done.m_nHighFuse, done.m_nExtFuse};
    for (size_t i = 0; i < 3; ++i)
        if (present[i])
            image.fuses.resize(i + 1, 0xFF), image.fuses[i] = values[i];
    if (chip.m_bLockByte)
        image.lock = done.m_nLockByte;
    const uint32_t s = done.m_nSignature;
    image.signature = {static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)};
    return image;
}

uint32_t PrepareRestore(const AvrElfImage& image, const CAVRChip& chip, TaskRequest& request, wxString& reason)
{
    if (!CheckElfFitsChip(image, chip, reason))
        return 0;
    uint32_t tasks = TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_VERIFY_FLASH;
    std::fill(request.m_pFlash, request.m_pFlash + FLASH_IMAGE_SIZE, 0xFF);
    std::copy(image.flash.begin(), image.flash.end(), request.m_pFlash);
    if (!image.eeprom.empty())
    {
        std::fill(request.m_pEEPROM, request.m_pEEPROM + EEPROM_IMAGE_SIZE, 0xFF);
        std::copy(image.eeprom.begin(), image.eeprom.end(), request.m_pEEPROM);
        tasks |= TASK_WRITE_EEPROM | TASK_VERIFY_EEPROM;
    }
    uint8_t* const values[] = {&request.m_nLowFuse, &request.m_nHighFuse, &request.m_nExtFuse};
    bool* const flags[] = {&request.m_bWriteLowFuse, &request.m_bWriteHighFuse, &request.m_bWriteExtFuse};
    for (size_t i = 0; i < image.fuses.size() && i < 3; ++i)
    {
        *values[i] = image.fuses[i];
        *flags[i] = true;
    }
    if (image.lock)
    {
        request.m_nLockByte = *image.lock;
        request.m_bWriteLockByte = true;
    }
    if (!image.fuses.empty() || image.lock)
        tasks |= TASK_WRITE_FUSES;
    return tasks;
}
