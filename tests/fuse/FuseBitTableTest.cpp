// The bit detail dialog's rules without its window.
#include <gtest/gtest.h>

#include <string>

#include "Fuse/FuseBitTable.h"
#include "Fuse/FuseLayout.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
// Bits 0..7 with defaults 1,1,0,0,0,0,1,1; one bit (7, say) optionally unimplemented.
CFuseLayout Layout(bool unimplemented, int position = 7)
{
    std::string bits;
    const char* defaults = "11000011";
    for (int p = 0; p < 8; ++p)
    {
        const std::string name = p == position && unimplemented ? "UNIMPLEMENTED" : "B" + std::to_string(p);
        bits += "<BIT position=\"" + std::to_string(p) + "\" name=\"" + name + "\" default=\"" + defaults[p] +
                "\"/>";
    }
    const std::string file = testenv::MakeTempDir("table") + "/fuselayout.xml";
    testenv::WriteFile(file, "<FUSELAYOUTS><LOWFUSE><LAYOUT id=\"1\">" + bits + "</LAYOUT></LOWFUSE></FUSELAYOUTS>");
    CFuseLayout layout(255);
    EXPECT_TRUE(layout.LoadLayout(1, FUSE_SECTION_LOW, file));
    return layout;
}

TEST(FuseBitTable, UnimplementedBitsReadOneAndCannotBeToggled)
{
    FuseBitTable table;
    for (int value : {0xE2, 0x62})
    {
        table.SetLayout(Layout(true), value);
        EXPECT_EQ(table.Value(), 0xE2) << value;
        EXPECT_TRUE(table.IsUnimplemented(7));
        EXPECT_FALSE(table.IsUnimplemented(6));
        EXPECT_EQ(table.ToggleBit(7), FuseBitTable::Toggle::Unimplemented);
        EXPECT_EQ(table.Value(), 0xE2);
    }
}

// What the table marks as changed: a bit whose state is not its default; an
// unimplemented bit reads 1 and never counts, even where its layout default is 0.
TEST(FuseBitTable, BitsThatDifferFromTheDefault)
{
    FuseBitTable table;
    table.SetLayout(Layout(true, 2), 0xC3);
    std::string changed;
    for (int p = 0; p < 8; ++p)
        changed += table.DiffersFromDefault(p) ? 'x' : '.';
    EXPECT_EQ(changed, "........") << "bit 2 reads 1 against its default 0";
    table.ToggleBit(0);
    table.ToggleBit(4);
    changed.clear();
    for (int p = 0; p < 8; ++p)
        changed += table.DiffersFromDefault(p) ? 'x' : '.';
    EXPECT_EQ(changed, "x...x...");
}

TEST(FuseBitTable, ToggleTwiceRestoresAndOtherRowsAreIgnored)
{
    FuseBitTable table;
    table.SetLayout(Layout(false), 0x62);
    EXPECT_EQ(table.ToggleBit(0), FuseBitTable::Toggle::Done);
    EXPECT_EQ(table.Value(), 0x63);
    EXPECT_TRUE(table.Bit(0));
    EXPECT_EQ(table.ToggleBit(0), FuseBitTable::Toggle::Done);
    EXPECT_EQ(table.Value(), 0x62);
    for (long row : {-1L, 8L, 100L})
        EXPECT_EQ(table.ToggleBit(row), FuseBitTable::Toggle::Ignored) << row;
    EXPECT_EQ(table.Value(), 0x62);
}

// The defaults 1,1,0,0,0,0,1,1 are C3; an unimplemented bit stays 1 even
// though its layout default is 1 here and would be 0 elsewhere.
TEST(FuseBitTable, LoadDefaultsKeepsUnimplementedBitsAtOne)
{
    FuseBitTable table;
    table.SetLayout(Layout(false), 0x00);
    table.LoadDefaults();
    EXPECT_EQ(table.Value(), 0xC3);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(table.Bit(p), table.Default(p)) << p;

    std::string file = testenv::MakeTempDir("table") + "/fuselayout.xml";
    testenv::WriteFile(file, "<FUSELAYOUTS><LOWFUSE><LAYOUT id=\"1\"><BIT position=\"7\" name=\"UNIMPLEMENTED\" "
                             "default=\"0\"/><BIT position=\"0\" name=\"X\" default=\"0\"/></LAYOUT></LOWFUSE>"
                             "</FUSELAYOUTS>");
    CFuseLayout odd(0);
    ASSERT_TRUE(odd.LoadLayout(1, FUSE_SECTION_LOW, file));
    table.SetLayout(odd, 0x00);
    table.LoadDefaults();
    EXPECT_EQ(table.Value(), 0x80) << "bits 1 to 6 are not listed: they keep their value";
    // A layout that lacks SPIEN (bit 5 here) leaves it programmed.
    table.SetLayout(odd, 0xDF);
    table.LoadDefaults();
    EXPECT_EQ(table.Value(), 0xDE);
}

TEST(FuseBitTable, StatusTexts)
{
    EXPECT_EQ(FuseBitTable::StatusText(true), "UN PROGRAMMED(1)");
    EXPECT_EQ(FuseBitTable::StatusText(false), "PROGRAMMED(0)");
}
}
