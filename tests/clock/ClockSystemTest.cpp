#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filename.h>

#include "Fuse/ClockSystem.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
struct Loaded
{
    bool ok;
    std::vector<LogCapture::Record> log;
};

Loaded LoadText(CClockSystem& system, int id, const std::string& xml)
{
    const std::string path = testenv::MakeTempDir("clock") + "/clocksystems.xml";
    testenv::WriteFile(path, xml);
    LogCapture capture;
    const bool ok = system.Load(id, path);
    return {ok, capture.records};
}

std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clock>\n" + body + "</clock>\n";
}

// The reader's own record comes last: the XML loader may log its reason first.
std::string LastText(const Loaded& loaded)
{
    return loaded.log.empty() ? std::string() : loaded.log.back().text;
}

// --- Failures: what the reader reports and returns.

struct FailCase
{
    const char* label;
    const char* xml; // nullptr: no file
    int id;
    const char* report; // "": nothing logged
};

class ClockSystemFailTest : public testing::TestWithParam<FailCase>
{
};

TEST_P(ClockSystemFailTest, ReportsAndReturnsFalse)
{
    const FailCase& c = GetParam();
    CClockSystem system;
    Loaded loaded;
    if (c.xml)
        loaded = LoadText(system, c.id, c.xml);
    else
    {
        LogCapture capture;
        loaded.ok = system.Load(c.id, testenv::MakeTempDir("clock") + "/missing.xml");
        loaded.log = capture.records;
    }
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(LastText(loaded), c.report);
    if (*c.report)
    {
        EXPECT_EQ(loaded.log.back().level, wxLOG_Error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ClockSystemFailTest,
    testing::Values(
        FailCase{"Missing", nullptr, 1, "Cannot Load clocksystems.xml\n"},
        FailCase{"Broken", "<clock><clocksystem id=\"1\"></clock>", 1, "Cannot Load clocksystems.xml\n"},
        FailCase{"WrongRoot", "<clocks><clocksystem id=\"1\"><type/></clocksystem></clocks>", 1,
                 "Invalid clocksystems.xml file\n"},
        FailCase{"NoIdBeforeMatch",
                 "<clock>\n<clocksystem id=\"2\"><type/></clocksystem>\n\n<clocksystem><type/></clocksystem>\n"
                 "<clocksystem id=\"1\"><type/></clocksystem></clock>",
                 1, "A clocksystem must have a id. Line 4 (clocksystems.xml)"},
        FailCase{"IdNotANumber",
                 "<clock>\n<clocksystem id=\"1x\"><type/></clocksystem>\n"
                 "<clocksystem id=\"1\"><type/></clocksystem></clock>",
                 1, "A clocksystem's id must be a number. Line 2 (clocksystems.xml)"},
        FailCase{"IdOverflows", "<clock><clocksystem id=\"4294967297\"><type/></clocksystem></clock>", 1,
                 "A clocksystem's id must be a number. Line 1 (clocksystems.xml)"},
        FailCase{"NoSuchId", "<clock><clocksystem id=\"2\"><type/></clocksystem></clock>", 1, ""},
        FailCase{"NoTypes", "<clock><clocksystem id=\"1\"><note/></clocksystem></clock>", 1, ""},
        FailCase{"TypeNotADirectChild",
                 "<clock><clocksystem id=\"1\"><group><type/></group></clocksystem></clock>", 1, ""}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.label; });

// --- Reading.

TEST(ClockSystemTest, ReadsTheMatchingSystemWithAttributesAndListsInFileOrder)
{
    CClockSystem system;
    const Loaded loaded = LoadText(
        system, -3,
        Doc("<clocksystem id=\"7\"><type name=\"wrong\"/></clocksystem>\n"
            "<other id=\"x\"/><!-- remark -->\n"
            "<clocksystem id=\" -3\">\n"
            "  <type name=\"Crystal\" image=\"crystal.png\" option=\"Frequency\">\n"
            "    <startuptime details=\"258 CK\" sut=\"00\" cksel0=\"0\"/>\n"
            "    <option details=\"0.4-0.9 MHz\" cksel=\"100-\"/>\n"
            "    <ckopt details=\"full swing\" value=\"0\"/>\n"
            "    <startuptime details=\"1K CK\" sut=\"01\"/>\n"
            "    <option details=\"0.9-3 MHz\" cksel=\"101-\"/>\n"
            "    <note details=\"ignored\"/>\n"
            "  </type>\n"
            "  <type/>\n"
            "</clocksystem>\n"
            "<clocksystem><type/></clocksystem>\n"));
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.log.empty());
    ASSERT_EQ(system.GetCount(), 2);

    const CClockType& crystal = system[0];
    EXPECT_EQ(crystal.GetName(), "Crystal");
    EXPECT_EQ(crystal.GetImage(), "crystal.png");
    EXPECT_EQ(crystal.GetCksel(), "-"); // absent attributes read "-"
    EXPECT_EQ(crystal.GetOption(), "Frequency");
    ASSERT_EQ(crystal.GetOptionCount(), 2);
    EXPECT_EQ(crystal.GetOptionEntry(0).m_strDetails, "0.4-0.9 MHz");
    EXPECT_EQ(crystal.GetOptionEntry(1).m_strCksel, "101-");
    ASSERT_EQ(crystal.GetStartupTimeCount(), 2);
    EXPECT_EQ(crystal.GetStartupTime(0).m_strCksel0, "0");
    EXPECT_EQ(crystal.GetStartupTime(1).m_strSut, "01");
    EXPECT_EQ(crystal.GetStartupTime(1).m_strCksel0, "-");
    ASSERT_EQ(crystal.GetCkoptCount(), 1);
    EXPECT_EQ(crystal.GetCkoptSetting(0).m_strValue, "0");

    // A type without children counts, with three empty lists.
    const CClockType& bare = system[1];
    EXPECT_EQ(bare.GetName(), "-");
    EXPECT_EQ(bare.GetOption(), "-");
    EXPECT_FALSE(bare.HasOptionList());
    EXPECT_EQ(bare.GetOptionCount() + bare.GetStartupTimeCount() + bare.GetCkoptCount(), 0);
}

TEST(ClockSystemTest, EleventhTypeAndEntryAreIgnoredAndReportedOnce)
{
    std::string types;
    for (int t = 0; t < 11; ++t)
    {
        types += "<type name=\"t" + std::to_string(t) + "\">";
        if (t == 0)
            for (int e = 0; e < 12; ++e)
                types += "<option details=\"o" + std::to_string(e) + "\"/><startuptime details=\"s" +
                         std::to_string(e) + "\"/>";
        types += "</type>";
    }
    CClockSystem system;
    const Loaded loaded = LoadText(system, 1, Doc("<clocksystem id=\"1\">" + types + "</clocksystem>"));
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(system.GetCount(), kClockSlots);
    EXPECT_EQ(system[9].GetName(), "t9");
    EXPECT_EQ(system[0].GetOptionCount(), kClockSlots);
    EXPECT_EQ(system[0].GetOptionEntry(9).m_strDetails, "o9");
    EXPECT_EQ(system[0].GetStartupTimeCount(), kClockSlots);
    EXPECT_EQ(system[0].GetStartupTime(9).m_strDetails, "s9");
    ASSERT_EQ(loaded.log.size(), 1u);
    EXPECT_EQ(loaded.log[0].level, wxLOG_Warning);
}

TEST(ClockSystemTest, DefaultPathIsBelowTheWorkingDirectory)
{
    const std::string dir = testenv::MakeTempDir("clockcwd");
    testenv::ScopedCwd cwd(dir);
    wxFileName::Mkdir("Data");
    testenv::WriteFile("Data/clocksystems.xml", Doc("<clocksystem id=\"1\"><type name=\"a\"/></clocksystem>"));
    CClockSystem system;
    EXPECT_TRUE(system.Load(1));
    EXPECT_EQ(system[0].GetName(), "a");
}
}
