#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chips/AVRChip.h"
#include "session/ProgrammingRequests.h"
#include "tasks/TaskRequest.h"

namespace
{
CAVRChip Chip(uint32_t flash, uint32_t eeprom)
{
    CAVRChip chip;
    chip.m_nFlashSize = flash;
    chip.m_nEEPROMSize = eeprom;
    chip.m_nPageSize = 128;
    return chip;
}

TEST(ProgrammingRequests, EachCommandAsksForItsOperationsAndImages)
{
    const CAVRChip withEEPROM = Chip(32768, 1024);
    const CAVRChip noEEPROM = Chip(1024, 0);
    const struct
    {
        ProgCommand command;
        const CAVRChip& chip;
        uint32_t tasks;
        bool flash;
        bool eeprom;
    } cases[] = {
        {ProgCommand::ReadFlash, withEEPROM, 0x001, true, false},
        {ProgCommand::ReadEEPROM, withEEPROM, 0x002, true, true},
        {ProgCommand::ReadAll, withEEPROM, 0x007, true, true},
        {ProgCommand::ReadAll, noEEPROM, 0x005, true, true},
        {ProgCommand::ReadFuses, withEEPROM, 0x004, false, false},
        {ProgCommand::WriteFlash, withEEPROM, 0x420, true, false},
        {ProgCommand::WriteEEPROM, withEEPROM, 0x040, true, true},
        {ProgCommand::WriteAll, withEEPROM, 0x4E0, true, true},
        {ProgCommand::WriteAll, noEEPROM, 0x4A0, true, true},
        {ProgCommand::WriteFuses, withEEPROM, 0x080, false, false},
        {ProgCommand::ChipErase, withEEPROM, 0x400, true, false},
        {ProgCommand::DetectChip, withEEPROM, TASK_DETECT_CHIP, false, false},
        {ProgCommand::VerifyFlash, withEEPROM, TASK_VERIFY_FLASH, true, false},
        {ProgCommand::VerifyEEPROM, withEEPROM, TASK_VERIFY_EEPROM, false, true},
        {ProgCommand::VerifyAll, withEEPROM, TASK_VERIFY_FLASH | TASK_VERIFY_EEPROM, true, true},
        {ProgCommand::VerifyAll, noEEPROM, TASK_VERIFY_FLASH, true, true},
    };
    for (const auto& c : cases)
    {
        const CommandRequest request = RequestFor(c.command, c.chip);
        const int index = static_cast<int>(&c - cases);
        EXPECT_EQ(request.tasks, c.tasks) << "case " << index;
        EXPECT_EQ(request.flashImage, c.flash) << "case " << index;
        EXPECT_EQ(request.eepromImage, c.eeprom) << "case " << index;
    }
}

// A failed read erases what the command was to read: the chip's part of the
// flash image and the whole EEPROM image.
TEST(ProgrammingRequests, FailedReadErasesWhatItWasToRead)
{
    const CAVRChip chip = Chip(8192, 512);
    const struct
    {
        ProgCommand command;
        uint32_t flashErased;
        uint32_t eepromErased;
    } cases[] = {
        {ProgCommand::ReadFlash, 8192, 0},
        {ProgCommand::ReadEEPROM, 0, EEPROM_IMAGE_SIZE},
        {ProgCommand::ReadAll, 8192, EEPROM_IMAGE_SIZE},
        {ProgCommand::ReadFuses, 0, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> flash(FLASH_IMAGE_SIZE, 0x00);
        std::vector<uint8_t> eeprom(EEPROM_IMAGE_SIZE, 0x00);
        EraseUnreadImages(c.command, chip, flash.data(), eeprom.data());
        const auto erased = [](const std::vector<uint8_t>& image) {
            return static_cast<uint32_t>(std::count(image.begin(), image.end(), 0xFF));
        };
        EXPECT_EQ(erased(flash), c.flashErased);
        EXPECT_EQ(erased(eeprom), c.eepromErased);
        if (c.flashErased)
        {
            EXPECT_EQ(flash[8191], 0xFF);
        }
    }
}

// A chip record larger than the image never makes the erase run past it.
TEST(ProgrammingRequests, FailedReadStaysInsideTheImage)
{
    std::vector<uint8_t> flash(FLASH_IMAGE_SIZE + 64, 0x00);
    std::vector<uint8_t> eeprom(EEPROM_IMAGE_SIZE + 64, 0x00);
    EraseUnreadImages(ProgCommand::ReadAll, Chip(FLASH_IMAGE_SIZE * 2, 65536), flash.data(),
                      eeprom.data());
    EXPECT_EQ(flash[FLASH_IMAGE_SIZE - 1], 0xFF);
    EXPECT_EQ(flash[FLASH_IMAGE_SIZE], 0x00);
    EXPECT_EQ(eeprom[EEPROM_IMAGE_SIZE - 1], 0xFF);
    EXPECT_EQ(eeprom[EEPROM_IMAGE_SIZE], 0x00);
}

// Write All writes the EEPROM when there is something to put there; a chip
// that keeps its EEPROM over the erase keeps it otherwise.
TEST(ProgrammingRequests, WriteAllWritesTheEEPROMOnlyWithSomethingToPutThere)
{
    const CAVRChip chip = Chip(32768, 512);
    const struct
    {
        const char* name;
        const CAVRChip chip;
        int dataAt; // a non-blank image byte, -1 for none
        bool fileLoaded;
        bool writes;
    } cases[] = {
        {"blank image, no file", chip, -1, false, false},
        {"blank file", chip, -1, true, true},
        {"last byte of the chip's EEPROM", chip, 511, false, true},
        {"data beyond the chip's EEPROM", chip, 512, false, false},
        {"chip without EEPROM", Chip(1024, 0), 0, true, false},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> eeprom(EEPROM_IMAGE_SIZE, 0xFF);
        if (c.dataAt >= 0)
            eeprom[c.dataAt] = 0x00;
        EXPECT_EQ(WriteAllWritesEEPROM(c.chip, eeprom.data(), c.fileLoaded), c.writes) << c.name;
    }
}
}
