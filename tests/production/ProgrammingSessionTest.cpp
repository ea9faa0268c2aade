// The session's requests follow the window's rules; its bookkeeping keeps
// what a task read.
#include <gtest/gtest.h>

#include "session/ProgrammingSession.h"
#include "support/TestEnv.h"


namespace
{
class ProgrammingSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.LoadChipDatabase(testenv::DataDir() + "/Data/chips.xml"));
        size_t index = 0;
        ASSERT_TRUE(session.FindChip("m328p", index)) << "by avrdude's part id";
        ASSERT_TRUE(session.SelectChip(index));
    }
    ProgrammingSession session;
};

TEST_F(ProgrammingSessionTest, RequestsHandOverWhatEachCommandUses)
{
    const struct
    {
        ProgCommand command;
        bool eepromFile;
        uint32_t tasks;
        bool chip, flash, eeprom;
    } cases[] = {
        {ProgCommand::WriteAll, false, TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_FUSES, true, true, true},
        {ProgCommand::WriteAll, true, TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_FUSES | TASK_WRITE_EEPROM, true,
         true, true},
        {ProgCommand::VerifyAll, false, TASK_VERIFY_FLASH, true, true, true},
        {ProgCommand::ReadFuses, false, TASK_READ_FUSES, true, false, false},
        {ProgCommand::DetectChip, false, TASK_DETECT_CHIP, false, false, false},
    };
    for (const auto& c : cases)
    {
        const TaskRequest request = session.RequestFor(c.command, c.eepromFile);
        EXPECT_EQ(request.m_nTasks, c.tasks) << static_cast<int>(c.command);
        EXPECT_EQ(request.m_pChip != nullptr, c.chip) << static_cast<int>(c.command);
        EXPECT_EQ(request.m_pFlash == session.Flash(), c.flash) << static_cast<int>(c.command);
        EXPECT_EQ(request.m_pEEPROM == session.EEPROM(), c.eeprom) << static_cast<int>(c.command);
        EXPECT_EQ(request.m_pProg, &session.Programmer());
        EXPECT_EQ(request.m_pClockMemory, &session.ClockMemory());
    }
    // Data in the EEPROM image is written without a file.
    session.EEPROM()[3] = 0x42;
    EXPECT_TRUE(session.RequestFor(ProgCommand::WriteAll, false).m_nTasks & TASK_WRITE_EEPROM);
    session.RememberIspClock(false);
    EXPECT_EQ(session.Request(TASK_READ_FLASH).m_pClockMemory, nullptr);
}

TEST_F(ProgrammingSessionTest, KeepsWhatWasReadAndErasesAFailedRead)
{
    TaskRequest read = session.RequestFor(ProgCommand::ReadFuses, false);
    read.m_nSignature = 0x0F951E;
    read.m_nLowFuse = 0x62;
    read.m_nLockByte = 0x3F;
    session.TakeResult(ProgCommand::ReadFuses, read);
    EXPECT_EQ(session.LastRead().signature, 0x0F951Eu);
    EXPECT_TRUE(session.LastRead().fusesValid);
    EXPECT_EQ(session.LastRead().lowFuse, 0x62);
    EXPECT_EQ(session.LastRead().lockByte, 0x3F);

    // A failed fuse read keeps the earlier values; a failed flash read leaves
    // the flash image erased.
    read.m_bDataValid = false;
    read.m_nLowFuse = 0x00;
    session.TakeResult(ProgCommand::ReadFuses, read);
    EXPECT_EQ(session.LastRead().lowFuse, 0x62);
    session.Flash()[10] = 0x12;
    TaskRequest flash = session.RequestFor(ProgCommand::ReadFlash, false);
    flash.m_bDataValid = false;
    session.TakeResult(ProgCommand::ReadFlash, flash);
    EXPECT_EQ(session.Flash()[10], 0xFF);
}

// The selection and its memory sizes, bounded by the images; an index past
// the list selects nothing.
TEST_F(ProgrammingSessionTest, SelectionGivesTheChipsMemorySizes)
{
    EXPECT_EQ(session.FlashBytes(), 32768u);
    EXPECT_EQ(session.EEPROMBytes(), 1024u);
    const size_t selected = session.SelectedIndex();
    EXPECT_EQ(&session.Chips()[selected], session.SelectedChip());

    CAVRChipArray chips;
    CAVRChip huge;
    huge.m_strName = "huge";
    huge.m_nFlashSize = 2 * FLASH_IMAGE_SIZE;
    huge.m_nEEPROMSize = 2 * EEPROM_IMAGE_SIZE;
    chips.Add(huge);
    session.SetChipDatabase(chips, "chips.xml");
    EXPECT_EQ(session.SelectedChip(), nullptr);
    EXPECT_EQ(session.FlashBytes(), 0u);
    ASSERT_TRUE(session.SelectChip(0));
    EXPECT_EQ(session.FlashBytes(), FLASH_IMAGE_SIZE);
    EXPECT_EQ(session.EEPROMBytes(), EEPROM_IMAGE_SIZE);
    EXPECT_FALSE(session.SelectChip(1));
    EXPECT_EQ(session.SelectedChip(), nullptr);
    EXPECT_EQ(session.SelectedIndex(), 0u);
}
}
