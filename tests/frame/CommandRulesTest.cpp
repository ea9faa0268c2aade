#include <gtest/gtest.h>

#include "frame/CommandRules.h"
#include "frame/FrameIds.h"
#include "misc/WebAddresses.h"
#include "support/TestEnv.h"

namespace
{
CAVRChip ChipWithEEPROM(uint32_t eepromSize)
{
    CAVRChip chip;
    chip.m_strName = "chip";
    chip.m_nFlashSize = 8192;
    chip.m_nEEPROMSize = eepromSize;
    return chip;
}

struct RuleCase
{
    int id;
    bool withEEPROM;
    bool withoutEEPROM;
};

// The read/write range: only the two EEPROM commands follow the EEPROM.
TEST(CommandRules, ReadWriteRangeFollowsTheEEPROMOnlyForEEPROMCommands)
{
    const CAVRChip with = ChipWithEEPROM(512);
    const CAVRChip without = ChipWithEEPROM(0);
    const RuleCase cases[] = {
        {ID_MNU_READ_FLASH, true, true},     {ID_MNU_READ_EEPROM, true, false},
        {ID_MNU_WRITE_FLASH, true, true},    {ID_MNU_WRITE_EEPROM, true, false},
        {ID_MNU_WRITE_ALL, true, true},      {ID_MNU_READ_ALL, true, true},
        {ID_MNU_OPEN_EEPROM, true, false},   {ID_MNU_OPEN_FLASH, true, true},
        {ID_MNU_CHIP_ERASE, true, true},     {ID_TOOL_CHIP_INFO, true, true},
        {ID_MNU_READ_FUSES, true, true},     {ID_MNU_WRITE_FUSES, true, true},
        {ID_MNU_VERIFY_FLASH, true, true},   {ID_MNU_VERIFY_EEPROM, true, false},
        {ID_MNU_VERIFY_ALL, true, true},     {ID_MNU_BACKUP_CHIP, true, true},
    };
    for (const RuleCase& c : cases)
    {
        EXPECT_EQ(IsCommandEnabled(c.id, &with, false), c.withEEPROM) << c.id;
        EXPECT_EQ(IsCommandEnabled(c.id, &without, false), c.withoutEEPROM) << c.id;
    }
}

TEST(CommandRules, ReloadNeedsALoadedFlashFile)
{
    const CAVRChip chip = ChipWithEEPROM(512);
    EXPECT_FALSE(IsCommandEnabled(ID_MNU_RELOAD, &chip, false));
    EXPECT_TRUE(IsCommandEnabled(ID_MNU_RELOAD, &chip, true));
}

// Without any chip: everything that reads a chip record is off, the rest
// of the program (settings, tools, help, exit) stays usable.
TEST(CommandRules, WithoutAChipOnlyChipFreeCommandsStayEnabled)
{
    const int disabled[] = {ID_MNU_OPEN_FLASH,  ID_MNU_OPEN_EEPROM,  ID_MNU_RELOAD,
                            ID_MNU_SAVE,        ID_MNU_READ_FLASH,   ID_MNU_READ_EEPROM,
                            ID_MNU_READ_FUSES,  ID_MNU_READ_ALL,     ID_MNU_WRITE_FLASH,
                            ID_MNU_WRITE_EEPROM, ID_MNU_WRITE_FUSES, ID_MNU_WRITE_ALL,
                            ID_MNU_CHIP_ERASE,  ID_TOOL_CHIP_INFO,   ID_WXBUTTONWRITEFUSE,
                            ID_WXBITMAPBUTTONCONFIGURECLOCK,         ID_MNU_RECENT_FIRST,
                            ID_MNU_RECENT_FIRST + 9};
    for (int id : disabled)
        EXPECT_FALSE(IsCommandEnabled(id, nullptr, true)) << id;

    const int enabled[] = {ID_MNU_EXIT,           ID_MNU_MODE_ISP,        ID_MNU_MODE_ZIF,
                           ID_MNU_RECORDING_SETTINGS, ID_MNU_SELECT_LANGUAGE, ID_MNU_SERIAL_TERMINAL,
                           ID_MNU_ACCELEROMETER,  ID_MNU_HELP_INDEX,      ID_TOOL_HELP,
                           ID_MNU_ABOUT,          ID_TOOL_DONATE,         ID_TOOL_FAN_PAGE};
    for (int id : enabled)
        EXPECT_TRUE(IsCommandEnabled(id, nullptr, false)) << id;
}
}

// The help and donation pages are files below the working directory, folder
// included, whatever that directory is called.
TEST(LocalPages, AddressIsTheFileBelowTheWorkingDirectory)
{
    const std::string dir = testenv::MakeTempDir("pages") + "/my data";
    ASSERT_TRUE(wxFileName::Mkdir(dir));
    testenv::ScopedCwd cwd(dir);
    const wxString base = wxFileName::FileNameToURL(wxFileName::DirName(wxGetCwd()));
    ASSERT_TRUE(base.StartsWith("file:///")) << base;
    EXPECT_EQ(LocalPageURL("Help/Help.htm"), base + "Help/Help.htm");
    EXPECT_EQ(LocalPageURL("Help/Installing.htm"), base + "Help/Installing.htm");
    EXPECT_EQ(LocalPageURL("donate.htm"), base + "donate.htm");
}
