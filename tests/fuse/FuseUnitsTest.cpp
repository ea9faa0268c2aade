// fuseunits.xml's reader, and the fuse summary's lines in units.
#include <gtest/gtest.h>

#include <string>

#include <wx/filefn.h>

#include "Fuse/FuseSummary.h"
#include "Fuse/FuseUnits.h"
#include "chips/ChipDatabase.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
std::string Write(const std::string& xml)
{
    const std::string path = testenv::MakeTempDir("units") + "/fuseunits.xml";
    testenv::WriteFile(path, xml);
    return path;
}

TEST(FuseUnitsReader, TakesTheChipsGroupsAndSkipsBadRows)
{
    const std::string path = Write(R"(<?xml version="1.0"?><FUSEUNITS>
        <BROWNOUT chips="ATtinyX ATmegaY
                         ATmegaZ">
          <LEVEL bits="11" level="off"/><LEVEL bits="10" level="1.8"/>
          <LEVEL bits="01" level="x"/><LEVEL bits="2" level="2.7"/><LEVEL level="4.3"/>
          <LEVEL bits="00" level="-1"/>
        </BROWNOUT>
        <BROWNOUT chips="ATmegaY1"><LEVEL bits="00" level="4.3"/></BROWNOUT>
        <BOOT chips="ATmegaZ"><SIZE bits="11" words="256"/><SIZE bits="10" words="0"/><SIZE bits="01" words="5k"/></BOOT>
        <OTHER chips="ATmegaZ"><SIZE bits="00" words="2048"/></OTHER>
        </FUSEUNITS>)");

    const ChipFuseUnits z("ATmegaZ", path);
    ASSERT_EQ(z.BrownOutLevels().size(), 2u) << "a bad level, bits or a missing attribute drops the row";
    EXPECT_EQ(z.BrownOut("11")->volts, "") << "off";
    EXPECT_EQ(z.BrownOut("10")->volts, "1.8");
    EXPECT_FALSE(z.BrownOut("00")) << "not defined: reserved";
    ASSERT_EQ(z.BootSizes().size(), 1u);
    EXPECT_EQ(z.Boot("11")->words, 256);
    EXPECT_FALSE(z.Boot("00")) << "only BOOT groups give sizes";

    // Names are whole words of the list: ATmegaY is not ATmegaY1.
    const ChipFuseUnits y("ATmegaY", path);
    EXPECT_EQ(y.BrownOutLevels().size(), 2u);
    EXPECT_FALSE(y.HasBootTable());
    EXPECT_FALSE(ChipFuseUnits("ATmega", path).HasBrownOutTable());
}

TEST(FuseUnitsReader, AFileThatCannotBeReadGivesNoTables)
{
    const std::string dir = testenv::MakeTempDir("units");
    testenv::WriteFile(dir + "/wrong.xml", "<?xml version=\"1.0\"?><CHIPLIST/>");
    testenv::WriteFile(dir + "/broken.xml", "<FUSEUNITS><BOOT>");
    for (const std::string file : {"missing.xml", "wrong.xml", "broken.xml"})
    {
        LogCapture log;
        const ChipFuseUnits units("ATmega328P", dir + "/" + file);
        EXPECT_FALSE(units.HasBrownOutTable() || units.HasBootTable()) << file;
        EXPECT_EQ(log.records.size(), 1u) << file << ": said once";
    }
}

// The summary against the shipped data: each brown-out rule (BODEN, BODACT,
// the level alone), a level the chip does not define, boot sections with
// their start as byte and word address, and the raw bits when the units
// file is not there.
class FuseUnitsSummaryTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ReadChipDatabase(Data("chips.xml"), s_chips)); }
    static wxString Data(const char* name) { return testenv::DataDir() + "/Data/" + name; }
    static const CAVRChip& Chip(const std::string& name)
    {
        for (size_t i = 0; i < s_chips.GetCount(); ++i)
            if (s_chips[i].m_strName == name)
                return s_chips[i];
        throw std::runtime_error(name);
    }
    static wxString Lines(const std::string& chip, int low, int high, int ext,
                          const wxString& layouts = Data("fuselayout.xml"))
    {
        FuseBytes values;
        const int v[] = {low, high, ext};
        for (int i = 0; i < 3; ++i)
            if (v[i] >= 0)
                values.value[i] = static_cast<uint8_t>(v[i]);
        return SummarizeFuses(Chip(chip), values, 0, layouts, Data("clocksystems.xml")).lines;
    }
    static CAVRChipArray s_chips;
};
CAVRChipArray FuseUnitsSummaryTest::s_chips;

TEST_F(FuseUnitsSummaryTest, BrownOutInVolts)
{
    const struct
    {
        const char* chip;
        int low, high, ext;
        const char* line;
    } cases[] = {
        {"ATmega328P", 0x62, 0xD9, 0xFD, "Brown-out: on at 2.7 V"},
        {"ATmega328P", 0x62, 0xD9, 0xFC, "Brown-out: on at 4.3 V"},
        {"ATmega328P", 0x62, 0xD9, 0xFE, "Brown-out: on at 1.8 V"},
        {"ATmega328P", 0x62, 0xD9, 0xFF, "Brown-out: off"},
        {"ATmega328P", 0x62, 0xD9, 0xF9, "Brown-out: level not defined for this chip (BODLEVEL = 001)"},
        {"ATtiny85", 0x62, 0xD9, 0xFF, "Brown-out: level not defined for this chip (BODLEVEL = 001)"},
        {"ATtiny85", 0x62, 0xDC, 0xFF, "Brown-out: on at 4.3 V"},
        // ATmega16U2's levels are its own.
        {"ATmega16U2", 0x5E, 0xD9, 0xF9, "Brown-out: on at 4.0 V"},
        // BODEN switches it; BODLEVEL 1 is the lower level.
        {"ATmega8", 0xA1, 0xD9, -1, "Brown-out: on at 2.7 V"},
        {"ATmega8", 0x21, 0xD9, -1, "Brown-out: on at 4.0 V"},
        {"ATmega8", 0xE1, 0xD9, -1, "Brown-out: off"},
        // BODACT 11 turns it off whatever the level; another mode is on.
        {"ATtiny841", 0x62, 0xDD, 0xFF, "Brown-out: off"},
        {"ATtiny841", 0x62, 0xDD, 0xFB, "Brown-out: on at 2.7 V"},
    };
    for (const auto& c : cases)
    {
        const wxString lines = Lines(c.chip, c.low, c.high, c.ext);
        EXPECT_NE(lines.Find(c.line), wxNOT_FOUND) << c.chip << " " << c.line << "\n" << lines;
    }
}

TEST_F(FuseUnitsSummaryTest, BootSectionInWordsAndBytesWithItsStart)
{
    const struct
    {
        const char* chip;
        int high;
        const char* line;
    } cases[] = {
        {"ATmega328P", 0xDE, "reset starts the boot loader; EEPROM cleared by chip erase\n"
                             "Boot section: 256 words (512 bytes) from 0x7E00 (word 0x3F00)"},
        {"ATmega328P", 0xDB, "reset starts at address 0; EEPROM cleared by chip erase\n"
                             "Boot section: 1024 words (2048 bytes) from 0x7800 (word 0x3C00)"},
        {"ATmega2560", 0xD8, "Boot section: 4096 words (8192 bytes) from 0x3E000 (word 0x1F000)"},
        {"ATmega8", 0xDD, "Boot section: 256 words (512 bytes) from 0x1E00 (word 0x0F00)"},
    };
    for (const auto& c : cases)
    {
        const wxString lines = Lines(c.chip, -1, c.high, -1);
        EXPECT_NE(lines.Find(c.line), wxNOT_FOUND) << c.chip << "\n" << lines;
    }
    EXPECT_EQ(Lines("ATtiny85", -1, -1, -1).Find("Boot section"), wxNOT_FOUND) << "no boot section";
}

TEST_F(FuseUnitsSummaryTest, WithoutTheUnitsFileTheBitsAreNamed)
{
    const std::string dir = testenv::MakeTempDir("layouts");
    ASSERT_TRUE(wxCopyFile(Data("fuselayout.xml"), dir + "/fuselayout.xml"));
    const wxString lines = Lines("ATmega328P", 0xFF, 0xDE, 0xFD, dir + "/fuselayout.xml");
    EXPECT_NE(lines.Find("Brown-out: on (BODLEVEL = 101); reset starts the boot loader (BOOTSZ = 11)"), wxNOT_FOUND)
        << lines;
    EXPECT_EQ(lines.Find("Boot section"), wxNOT_FOUND) << lines;
    EXPECT_NE(Lines("ATmega328P", 0xFF, 0xDE, 0xFF, dir + "/fuselayout.xml").Find("Brown-out: off;"), wxNOT_FOUND)
        << "all ones is off";
}
}
