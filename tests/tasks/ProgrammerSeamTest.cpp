// The task engine against a programmer that keeps its chip in memory: what
// the engine asks of any programmer, and what it refuses before touching one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryProgrammer.h"
#include "RecordingHost.h"
#include "TestChips.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"
#include "tasks/TaskEngine.h"

using testing::Contains;
using testing::HasSubstr;

namespace
{
class ProgrammerSeam : public testing::Test
{
protected:
    ProgrammerSeam()
        : m_chip(ChipRecord("ATmega328P")),
          m_prog(m_chip.m_nSignature, m_chip.m_nFlashSize, m_chip.m_nEEPROMSize),
          m_flash(FLASH_IMAGE_SIZE, 0xFF),
          m_eeprom(EEPROM_IMAGE_SIZE, 0xFF)
    {
    }

    bool Run(uint32_t tasks)
    {
        AimRequest(m_req, m_prog, m_chip, m_flash.data(), m_eeprom.data(), tasks);
        TaskEngine engine(m_req, m_host, m_settings);
        return engine.Run();
    }

    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const std::string& line : m_host.lines)
            if (line.rfind("E ", 0) == 0 && line.find("* * *") == std::string::npos)
                errors.push_back(line);
        return errors;
    }

    CAVRChip m_chip;
    MemoryProgrammer m_prog;
    std::vector<uint8_t> m_flash;
    std::vector<uint8_t> m_eeprom;
    TaskRequest m_req;
    RecordingHost m_host;
    Settings m_settings;
};

TEST_F(ProgrammerSeam, WritesVerifiesAndReadsBackThroughAnyProgrammer)
{
    for (uint32_t i = 0; i < 3000; ++i)
        m_flash[i] = static_cast<uint8_t>(i * 7);
    m_flash[20000] = 0x12; // a page of its own, past blank ones
    for (uint32_t i = 0; i < 100; ++i)
        m_eeprom[i] = static_cast<uint8_t>(0xA0 + i);
    // A programmer that moves at most 64 bytes a request.
    m_prog.abilities.readBlock = 64;
    m_prog.abilities.writeBlock = 128;
    m_settings.bVerifyFlashWrite = true;
    m_settings.bVerifyEEPROMWrite = true;
    ASSERT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM)) << testing::PrintToString(m_host.lines);
    EXPECT_TRUE(std::equal(m_prog.flash.begin(), m_prog.flash.end(), m_flash.begin()));
    EXPECT_TRUE(std::equal(m_prog.eeprom.begin(), m_prog.eeprom.end(), m_eeprom.begin()));
    EXPECT_TRUE(m_req.m_bFlashVerified);
    EXPECT_LE(m_prog.longestRead, 64u);

    // Read back into blank images.
    std::fill(m_flash.begin(), m_flash.end(), 0xFF);
    std::fill(m_eeprom.begin(), m_eeprom.end(), 0xFF);
    m_host = RecordingHost();
    ASSERT_TRUE(Run(TASK_READ_FLASH | TASK_READ_EEPROM | TASK_READ_FUSES));
    EXPECT_EQ(m_flash[20000], 0x12);
    EXPECT_EQ(m_flash[2999], static_cast<uint8_t>(2999 * 7));
    EXPECT_EQ(m_eeprom[99], static_cast<uint8_t>(0xA0 + 99));
    EXPECT_EQ(m_req.m_nLowFuse, 0x62);
    EXPECT_EQ(m_req.m_nHighFuse, 0xD9);
    EXPECT_EQ(m_req.m_nCalibration, 0x9Au);
}

// A programmer without an ISP clock (a bootloader) is never asked for one,
// also not by the automatic clock.
TEST_F(ProgrammerSeam, AProgrammerWithoutAnIspClockIsEnteredAsItIs)
{
    m_prog.abilities.ispClock = false;
    for (int clock : {0, 5})
    {
        m_settings.nISPClock = clock;
        m_host = RecordingHost();
        EXPECT_TRUE(Run(TASK_READ_FUSES)) << clock;
    }
    EXPECT_EQ(m_prog.clockRequests, 0);
    m_prog.abilities.ispClock = true;
    EXPECT_TRUE(Run(TASK_READ_FUSES));
    EXPECT_GT(m_prog.clockRequests, 0);
}

// A step the programmer cannot do ends the run before the programmer is
// opened, in one line that names the programmer and the step.
TEST_F(ProgrammerSeam, AStepTheProgrammerCannotDoIsRefusedBeforeAnythingIsTouched)
{
    struct Row
    {
        bool ProgrammerAbilities::*missing;
        uint32_t tasks;
        bool lock; // the lock byte ticked
        const char* line;
    } rows[] = {
        {&ProgrammerAbilities::writeFuses, TASK_WRITE_FUSES, false, "E Loader cannot do this step: write fuses"},
        {&ProgrammerAbilities::writeLock, TASK_WRITE_FUSES, true, "E Loader cannot do this step: write the lock byte"},
        {&ProgrammerAbilities::readFuses, TASK_READ_FUSES, false, "E Loader cannot do this step: read fuses"},
        {&ProgrammerAbilities::erase, TASK_ERASE_CHIP | TASK_WRITE_FLASH, false,
         "E Loader cannot do this step: erase the chip"},
        // Writing EEPROM reads the chip's bytes first.
        {&ProgrammerAbilities::readEEPROM, TASK_WRITE_EEPROM, false, "E Loader cannot do this step: read EEPROM"},
        {&ProgrammerAbilities::writeEEPROM, TASK_WRITE_FLASH | TASK_WRITE_EEPROM, false,
         "E Loader cannot do this step: write EEPROM"},
        {&ProgrammerAbilities::readFlash, TASK_VERIFY_FLASH, false, "E Loader cannot do this step: read flash"},
    };
    m_flash[0] = 0x00;
    m_eeprom[0] = 0x00;
    for (const Row& row : rows)
    {
        MemoryProgrammer prog(m_chip.m_nSignature, m_chip.m_nFlashSize, m_chip.m_nEEPROMSize);
        prog.name = "Loader";
        prog.abilities.*row.missing = false;
        m_prog = prog;
        m_host = RecordingHost();
        m_req = TaskRequest();
        m_req.m_bWriteLowFuse = !row.lock;
        m_req.m_nLowFuse = 0x62;
        m_req.m_bWriteLockByte = row.lock;
        m_req.m_nLockByte = 0xFF;
        EXPECT_FALSE(Run(row.tasks)) << row.line;
        EXPECT_EQ(Errors(), std::vector<std::string>{row.line});
        EXPECT_EQ(m_prog.opens, 0) << row.line;
        EXPECT_EQ(m_prog.changes, 0) << row.line;
    }
}

// What the programmer can do, it is not refused.
TEST_F(ProgrammerSeam, AProgrammerWithoutFusesStillWritesFlash)
{
    m_prog.abilities.readFuses = m_prog.abilities.writeFuses = m_prog.abilities.writeLock = false;
    m_flash[0] = 0x00;
    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH)) << testing::PrintToString(m_host.lines);
    EXPECT_EQ(m_prog.flash[0], 0x00);
}
} // namespace
