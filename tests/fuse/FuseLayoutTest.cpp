// The fuse layout reader on small fuselayout.xml texts: its reading rules,
// its failure reports and the bit setter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fuse/FuseLayout.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
// Writes the text as a layout file and returns its path.
std::string LayoutFile(const std::string& xml)
{
    static int count = 0;
    const std::string path = testenv::MakeTempDir("layout") + "/fuselayout" + std::to_string(++count) + ".xml";
    testenv::WriteFile(path, xml);
    return path;
}

std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FUSELAYOUTS>" + body + "</FUSELAYOUTS>";
}

struct Loaded
{
    bool result;
    std::vector<std::string> names, details, defaults;
    std::vector<std::string> errors;
};

Loaded Load(const std::string& xml, int id, int section, bool writeFile = true)
{
    const std::string path = writeFile ? LayoutFile(xml) : testenv::Home() + "/missing.xml";
    LogCapture log;
    CFuseLayout layout(0x12);
    Loaded out;
    out.result = layout.LoadLayout(id, section, path);
    for (int i = 0; i < 8; ++i)
    {
        out.names.push_back(layout.BitName(i).utf8_string());
        out.details.push_back(layout.BitDetails(i).utf8_string());
        out.defaults.push_back(layout.BitDefault(i) ? "1" : "0");
    }
    for (const auto& r : log.records)
        if (r.level == wxLOG_Error)
            out.errors.push_back(r.text);
    EXPECT_EQ(layout.GetValue(), 0x12) << "the value is not the loader's";
    return out;
}

const std::vector<std::string> kNoNames(8, "NO NAME");

// One fixture per reading rule: what the named bits, the result and the
// reports must be afterwards. Names of bits 0..7, "" meaning "NO NAME".
struct ReadCase
{
    const char* what;
    std::string xml;
    int id;
    int section;
    bool result;
    std::vector<std::string> names;
    std::vector<std::string> errors;
};

std::vector<std::string> Names(std::vector<std::string> names)
{
    for (auto& n : names)
        if (n.empty())
            n = "NO NAME";
    return names;
}

TEST(FuseLayoutReader, ReadingRules)
{
    const ReadCase cases[] = {
        {"sections by number: 1 high, 2 low, 3 extended",
         Doc("<LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"L\"/></LAYOUT></LOWFUSE>"
             "<HIGHFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"H\"/></LAYOUT></HIGHFUSE>"
             "<EXTFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"E\"/></LAYOUT></EXTFUSE>"),
         1, 1, true, Names({"H", "", "", "", "", "", "", ""}), {}},
        {"extended section",
         Doc("<LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"L\"/></LAYOUT></LOWFUSE>"
             "<EXTFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"E\"/></LAYOUT></EXTFUSE>"),
         1, 3, true, Names({"E", "", "", "", "", "", "", ""}), {}},
        {"section 4 is the lock byte",
         Doc("<LOWFUSE><LAYOUT id=\"5\"><BIT position=\"0\" name=\"L\"/></LAYOUT></LOWFUSE>"
             "<LOCKBITS><LAYOUT id=\"5\"><BIT position=\"1\" name=\"LB2\"/></LAYOUT></LOCKBITS>"),
         5, 4, true, Names({"", "LB2", "", "", "", "", "", ""}), {}},
        {"section 5 matches no element",
         Doc("<LOWFUSE><LAYOUT id=\"5\"><BIT position=\"0\" name=\"L\"/></LAYOUT></LOWFUSE>"
             "<LOCKBITS><LAYOUT id=\"5\"><BIT position=\"0\" name=\"LB1\"/></LAYOUT></LOCKBITS>"),
         5, 5, false, kNoNames, {}},
        {"only bits 0 and 3 listed",
         Doc("<LOWFUSE><LAYOUT id=\"2\"><BIT position=\"3\" name=\"B3\"/><BIT position=\"0\" name=\"B0\"/>"
             "</LAYOUT></LOWFUSE>"),
         2, 2, true, Names({"B0", "", "", "B3", "", "", "", ""}), {}},
        {"positions 8, -1 and x are skipped",
         Doc("<LOWFUSE><LAYOUT id=\"2\"><BIT position=\"8\" name=\"A\"/><BIT position=\"-1\" name=\"B\"/>"
             "<BIT position=\"x\" name=\"C\"/><BIT name=\"D\"/></LAYOUT></LOWFUSE>"),
         2, 2, false, kNoNames, {}},
        {"positions: blanks and a sign convert, a trailing letter does not",
         Doc("<LOWFUSE><LAYOUT id=\"2\"><BIT position=\" +1\" name=\"P1\"/><BIT position=\"2x\" name=\"X\"/>"
             "</LAYOUT></LOWFUSE>"),
         2, 2, true, Names({"", "P1", "", "", "", "", "", ""}), {}},
        {"a layout without id is id 0",
         Doc("<LOWFUSE><LAYOUT><BIT position=\"0\" name=\"Z\"/></LAYOUT></LOWFUSE>"), 0, 2, true,
         Names({"Z", "", "", "", "", "", "", ""}), {}},
        {"a bad id is reported and skipped, the search goes on",
         Doc("<LOWFUSE><LAYOUT id=\"one\"><BIT position=\"0\" name=\"BAD\"/></LAYOUT>"
             "<LAYOUT id=\"1\"><BIT position=\"1\" name=\"GOOD\"/></LAYOUT></LOWFUSE>"),
         1, 2, true, Names({"", "GOOD", "", "", "", "", "", ""}), {"Invalid ID in fuse layout"}},
        {"every matching layout in every matching section applies, later ones win",
         Doc("<LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"FIRST\"/><BIT position=\"1\" name=\"ONE\"/>"
             "</LAYOUT></LOWFUSE><HIGHFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"HIGH\"/></LAYOUT></HIGHFUSE>"
             "<LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"SECOND\"/></LAYOUT></LOWFUSE>"),
         1, 2, true, Names({"SECOND", "ONE", "", "", "", "", "", ""}), {}},
        {"other ids, other elements and case-different names are ignored",
         Doc("<lowfuse><LAYOUT id=\"1\"><BIT position=\"0\" name=\"lower\"/></LAYOUT></lowfuse>"
             "<LOWFUSE><Layout id=\"1\"><BIT position=\"0\" name=\"X\"/></Layout><NOTE/>"
             "<LAYOUT id=\"2\"><BIT position=\"0\" name=\"TWO\"/></LAYOUT>"
             "<LAYOUT id=\"1\"><bit position=\"1\" name=\"b\"/><BIT position=\"2\" name=\"OK\"/></LAYOUT></LOWFUSE>"),
         1, 2, true, Names({"", "", "OK", "", "", "", "", ""}), {}},
        {"root element other than FUSELAYOUTS",
         "<?xml version=\"1.0\"?><CHIPLIST><LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\"/></LAYOUT></LOWFUSE>"
         "</CHIPLIST>",
         1, 2, false, kNoNames, {"Invalid fuselayout.xml filen\n"}},
        {"not well-formed", "<?xml version=\"1.0\"?><FUSELAYOUTS><LOWFUSE></FUSELAYOUTS>", 1, 2, false, kNoNames,
         {"Cannot Load fuselayout.xml\n"}},
    };
    for (const ReadCase& c : cases)
    {
        const Loaded got = Load(c.xml, c.id, c.section);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.names, c.names) << c.what;
        EXPECT_EQ(got.errors, c.errors) << c.what;
    }
}

TEST(FuseLayoutReader, MissingFileIsReportedOnce)
{
    const Loaded got = Load("", 1, 2, false);
    EXPECT_FALSE(got.result);
    EXPECT_EQ(got.errors, std::vector<std::string>{"Cannot Load fuselayout.xml\n"});
    EXPECT_EQ(got.names, kNoNames);
}

// Attribute defaults differ from the constructor's placeholders; a default
// is 1 only for the text "1"; unlisted bits keep default 1.
TEST(FuseLayoutReader, AttributeDefaultsAndPlaceholders)
{
    const Loaded got =
        Load(Doc("<LOWFUSE><LAYOUT id=\"3\">"
                 "<BIT position=\"0\"/>"
                 "<BIT position=\"1\" name=\"N\" details=\"D\" default=\"0\"/>"
                 "<BIT position=\"2\" default=\"yes\"/><BIT position=\"3\" default=\" 1\"/>"
                 "<BIT position=\"4\" default=\"1\"/></LAYOUT></LOWFUSE>"),
             3, 2);
    ASSERT_TRUE(got.result);
    EXPECT_EQ(got.names, (std::vector<std::string>{"NO-NAME", "N", "NO-NAME", "NO-NAME", "NO-NAME", "NO NAME",
                                                   "NO NAME", "NO NAME"}));
    EXPECT_EQ(got.details, (std::vector<std::string>{"NO-DETAILS", "D", "NO-DETAILS", "NO-DETAILS", "NO-DETAILS",
                                                     "NO Details Available", "NO Details Available",
                                                     "NO Details Available"}));
    EXPECT_EQ(got.defaults, (std::vector<std::string>{"1", "0", "0", "0", "1", "1", "1", "1"}));
}

TEST(FuseLayout, ConstructorLimitsTheValue)
{
    struct
    {
        int given;
        int value;
        bool reported;
    } const cases[] = {{-1, -1, false}, {0, 0, false}, {255, 255, false}, {256, 255, true}, {1000, 255, true}};
    for (const auto& c : cases)
    {
        LogCapture log;
        CFuseLayout layout(c.given);
        EXPECT_EQ(layout.GetValue(), c.value) << c.given;
        ASSERT_EQ(log.records.size(), c.reported ? 1u : 0u) << c.given;
        if (c.reported)
        {
            EXPECT_EQ(log.records[0].level, wxLOG_Error);
            EXPECT_EQ(log.records[0].text, "CFuseLayout::CFuseLayout() - nVal must be less than 256");
        }
    }
}

class SetBitByName : public testing::Test
{
protected:
    CFuseLayout Layout(int value)
    {
        CFuseLayout layout(value);
        EXPECT_TRUE(layout.LoadLayout(
            1, 2,
            LayoutFile(Doc("<LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"cksel0\"/>"
                           "<BIT position=\"5\" name=\"TWIN\"/><BIT position=\"2\" name=\"TWIN\"/>"
                           "<BIT position=\"7\" name=\"UNIMPLEMENTED\"/></LAYOUT></LOWFUSE>"))));
        return layout;
    }
};

TEST_F(SetBitByName, FindsTheFirstMatchIgnoringCase)
{
    CFuseLayout layout = Layout(0xFF);
    EXPECT_TRUE(layout.SetBitByName("CKSEL0", false));
    EXPECT_EQ(layout.GetValue(), 0xFE);
    EXPECT_TRUE(layout.SetBitByName("twin", false));
    EXPECT_EQ(layout.GetValue(), 0xFA) << "only the lower of two bits with one name";
    EXPECT_TRUE(layout.SetBitByName("Cksel0", true));
    EXPECT_EQ(layout.GetValue(), 0xFB);
    EXPECT_FALSE(layout.SetBitByName("SUT0", false));
    EXPECT_FALSE(layout.SetBitByName("cksel", false));
    EXPECT_EQ(layout.GetValue(), 0xFB);
}

TEST_F(SetBitByName, NoValueStaysUntilABitIsCleared)
{
    CFuseLayout layout = Layout(-1);
    EXPECT_TRUE(layout.SetBitByName("cksel0", true));
    EXPECT_EQ(layout.GetValue(), -1);
    EXPECT_TRUE(layout.SetBitByName("cksel0", false));
    EXPECT_NE(layout.GetValue(), -1);
    EXPECT_EQ(layout.GetValue() & 0xFF, 0xFE);
}

TEST_F(SetBitByName, MasksFollowTheNames)
{
    const CFuseLayout layout = Layout(0);
    EXPECT_EQ(layout.ImplementedMask(), 0x7F);
    EXPECT_TRUE(layout.IsUnimplemented(7));
    EXPECT_EQ(layout.DefaultByte(), 0xFF);
}
}
