// The job a production window takes from the main window, its serial number
// options and what a programmer's tile shows.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "chips/ChipDatabase.h"
#include "production/ProductionSetup.h"
#include "session/ProgrammingSession.h"
#include "support/TestEnv.h"
#include "tasks/TaskRequest.h"

namespace
{
class ProductionSetupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
        flash.assign(FLASH_IMAGE_SIZE, 0xFF);
        eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
        flash[100] = 0x12;
        window.flash = flash.data();
        window.eeprom = eeprom.data();
    }
    const CAVRChip& Chip(const char* name)
    {
        ProgrammingSession lookup;
        lookup.SetChipDatabase(chips, "");
        EXPECT_TRUE(lookup.FindChip(name, window.chip)) << name;
        return chips[window.chip];
    }

    CAVRChipArray chips;
    std::vector<uint8_t> flash, eeprom;
    WindowJob window;
    ProductionJob job;
    wxString message;
};
}

TEST_F(ProductionSetupTest, JobIsWhatWriteAllWrites)
{
    const CAVRChip& chip = Chip("ATmega328P");
    window.fuses[FUSE_BOX_LOW] = {true, "E2"};
    window.fuses[FUSE_BOX_HIGH] = {false, "D9"};
    window.fuses[FUSE_BOX_LOCK] = {true, "0x3C"};
    window.settings.nISPClock = 7;
    ASSERT_TRUE(JobFromWindow(window, chip, job, message)) << message;
    EXPECT_EQ(job.chip, window.chip);
    EXPECT_EQ(job.flash, flash);
    EXPECT_TRUE(job.writeFlash);
    EXPECT_FALSE(job.writeEEPROM) << "a blank EEPROM image and no file: the chip keeps its EEPROM";
    EXPECT_TRUE(job.writeLowFuse);
    EXPECT_EQ(job.lowFuse, 0xE2);
    EXPECT_FALSE(job.writeHighFuse) << "an unticked box is not written";
    EXPECT_TRUE(job.writeLockByte);
    EXPECT_EQ(job.lockByte, 0x3C);
    EXPECT_EQ(job.settings.nISPClock, 7);
    EXPECT_FALSE(job.serial);

    // A loaded EEPROM file is written even when blank; data in the image too.
    window.eepromFileLoaded = true;
    ASSERT_TRUE(JobFromWindow(window, chip, job, message));
    EXPECT_TRUE(job.writeEEPROM);
    window.eepromFileLoaded = false;
    eeprom[3] = 0;
    ASSERT_TRUE(JobFromWindow(window, chip, job, message));
    EXPECT_TRUE(job.writeEEPROM);
    EXPECT_EQ(job.eeprom[3], 0);
}

TEST_F(ProductionSetupTest, FuseTheChipLacksIsNotWritten)
{
    const CAVRChip& chip = Chip("ATmega8"); // no extended fuse
    ASSERT_FALSE(chip.m_bExtFuse);
    window.fuses[FUSE_BOX_EXT] = {true, "FF"};
    ASSERT_TRUE(JobFromWindow(window, chip, job, message)) << message;
    EXPECT_FALSE(job.writeExtFuse);
}

TEST_F(ProductionSetupTest, RefusedJobs)
{
    const CAVRChip& chip = Chip("ATmega328P");
    window.fuses[FUSE_BOX_HIGH] = {true, "G1"};
    EXPECT_FALSE(JobFromWindow(window, chip, job, message));
    EXPECT_EQ(message, "Invalid Value for High Fuse Byte !");

    window.fuses[FUSE_BOX_HIGH] = {false, "G1"};
    flash[100] = 0xFF;
    // Data past the chip's flash is not the chip's.
    flash[chip.m_nFlashSize] = 0;
    message.clear();
    EXPECT_FALSE(JobFromWindow(window, chip, job, message));
    EXPECT_EQ(message, "The flash image is blank: load the firmware before a production run.");
}

TEST_F(ProductionSetupTest, SerialNumberOptions)
{
    const CAVRChip& chip = Chip("ATmega328P"); // 1024 bytes of EEPROM
    ASSERT_TRUE(JobFromWindow(window, chip, job, message));
    struct Case
    {
        bool inEEPROM;
        const char *address, *format, *start, *step;
        const char* error; // empty: accepted
    };
    const Case cases[] = {
        {true, "0x10", "u16le", "1000", "1", ""},
        {true, " 16 ", "ascii:SN%06u", "0X1F", "10", ""},
        {true, "1022", "u16be", "4294967295", "4294967295", ""},
        {false, "0x7FFC", "u32le", "0", "1", ""},
        {true, "1023", "u16le", "1", "1", "the serial number at 1023 does not fit the EEPROM of ATmega328P"},
        {false, "32768", "u16le", "1", "1", "the serial number at 32768 does not fit the flash of ATmega328P"},
        {true, "ten", "u16le", "1", "1", "Serial number address: enter a number (such as 16 or 0x10)."},
        {true, "-1", "u16le", "1", "1", "Serial number address: enter a number (such as 16 or 0x10)."},
        {true, "", "u16le", "1", "1", "Serial number address: enter a number (such as 16 or 0x10)."},
        {true, "0", "u16le", "4294967296", "1", "First serial number: enter a number from 0 to 4294967295."},
        {true, "0", "u16le", "+5", "1", "First serial number: enter a number from 0 to 4294967295."},
        {true, "0", "u16le", "1", "0", "Serial number step: enter a number from 1 to 4294967295."},
        {true, "0", "u16le", "1", "0x", "Serial number step: enter a number from 1 to 4294967295."},
    };
    for (const Case& c : cases)
    {
        SerialOptions options{true, c.inEEPROM, c.address, c.format, c.start, c.step};
        ProductionJob serialJob = job;
        uint32_t start = 77, step = 77;
        message.clear();
        const bool accepted = ApplySerialOptions(options, chip, serialJob, start, step, message);
        EXPECT_EQ(accepted, *c.error == 0) << c.address << " " << c.start << " " << c.step << ": " << message;
        if (*c.error)
            EXPECT_EQ(message, c.error);
        else
            EXPECT_TRUE(serialJob.serial);
    }

    uint32_t start = 0, step = 0;
    SerialOptions options{true, true, "0x10", "u16le", "0x100", "3"};
    ASSERT_TRUE(ApplySerialOptions(options, chip, job, start, step, message));
    EXPECT_EQ(job.serialAddress, 0x10u);
    EXPECT_EQ(start, 0x100u);
    EXPECT_EQ(step, 3u);

    options.format = "u17";
    EXPECT_FALSE(ApplySerialOptions(options, chip, job, start, step, message));
    EXPECT_TRUE(message.StartsWith("Serial number format: ")) << message;

    // Off: nothing typed is looked at.
    options = SerialOptions{false, true, "ten", "u17", "", "0"};
    EXPECT_TRUE(ApplySerialOptions(options, chip, job, start, step, message));
    EXPECT_FALSE(job.serial);
}

TEST_F(ProductionSetupTest, LogFileBesideTheProject)
{
    EXPECT_EQ(DefaultProductionLog(""), "production.csv");
    const wxString folder = wxFileName::GetTempDir();
    const wxString project = wxFileName(folder, "board.toml").GetFullPath();
    EXPECT_EQ(DefaultProductionLog(project), wxFileName(folder, "board-production.csv").GetFullPath());
    EXPECT_EQ(SerialNumberFile(DefaultProductionLog(project)),
              wxFileName(folder, "board-production.next-serial").GetFullPath());
}

TEST(ProductionTileTest, StateTextColourAndDetail)
{
    using State = ProgrammerTile::State;
    struct Case
    {
        State state;
        const char* text;
        TileColour colour;
        const char* detail;
    };
    const Case cases[] = {
        {State::Waiting, "waiting", TileColour::Grey, "SN000042"},
        {State::Programming, "programming 43 %", TileColour::Blue, "SN000042"},
        {State::Pass, "PASS", TileColour::Green, "SN000042"},
        {State::Fail, "FAIL", TileColour::Red, "verify failed at 0x0040"},
        {State::Lost, "lost", TileColour::Dark, "verify failed at 0x0040"},
        {State::Stopped, "stopped", TileColour::Grey, "SN000042"},
    };
    for (const Case& c : cases)
    {
        ProgrammerTile tile;
        tile.state = c.state;
        tile.percent = 43;
        tile.serial = "SN000042";
        tile.reason = "verify failed at 0x0040";
        tile.passed = 12;
        tile.failed = 3;
        const TileView view = ViewOf(tile);
        EXPECT_EQ(view.state, c.text);
        EXPECT_EQ(view.colour, c.colour) << c.text;
        EXPECT_EQ(view.detail, c.detail) << c.text;
        EXPECT_EQ(view.counts, "passed 12, failed 3");
    }
    ProductionTotals totals;
    totals.passed = 30;
    totals.failed = 2;
    totals.seconds = 600;
    EXPECT_EQ(TotalsText(totals), "Passed: 30   Failed: 2   Boards per hour: 180");
}
