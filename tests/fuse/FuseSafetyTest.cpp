// A chip's fuse layouts together: finding bits, defaults, the read-back rule
// of a fuse write and the safety check before one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/FuseSafety.h"
#include "chips/AVRChip.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
// Low: clock bits; high: the three lock-out bits; extended: two bits used.
const char* const kLayouts = R"(<?xml version="1.0" encoding="UTF-8"?>
<FUSELAYOUTS>
  <LOWFUSE><LAYOUT id="4">
    <BIT position="0" name="CKSEL0" default="0"/><BIT position="1" name="CKSEL1"/>
    <BIT position="2" name="CKOUT"/><BIT position="3" name="UNIMPLEMENTED"/>
    <BIT position="4" name="UNIMPLEMENTED"/><BIT position="5" name="UNIMPLEMENTED"/>
    <BIT position="6" name="UNIMPLEMENTED"/><BIT position="7" name="CKDIV8" default="0"/>
  </LAYOUT></LOWFUSE>
  <HIGHFUSE><LAYOUT id="2">
    <BIT position="5" name="SPIEN" default="0"/><BIT position="6" name="DWEN"/>
    <BIT position="7" name="RSTDISBL"/><BIT position="0" name="spien"/>
    <BIT position="1" name="BOOTSZ0"/><BIT position="2" name="BOOTSZ1"/>
    <BIT position="3" name="EESAVE"/><BIT position="4" name="WDTON"/>
  </LAYOUT></HIGHFUSE>
  <EXTFUSE><LAYOUT id="1">
    <BIT position="0" name="BODLEVEL0"/><BIT position="1" name="BODLEVEL1" default="0"/>
    <BIT position="2" name="UNIMPLEMENTED"/><BIT position="3" name="UNIMPLEMENTED"/>
    <BIT position="4" name="UNIMPLEMENTED"/><BIT position="5" name="UNIMPLEMENTED"/>
    <BIT position="6" name="UNIMPLEMENTED"/><BIT position="7" name="UNIMPLEMENTED"/>
  </LAYOUT></EXTFUSE>
</FUSELAYOUTS>
)";

class ChipLayouts : public testing::Test
{
protected:
    void SetUp() override
    {
        m_file = testenv::MakeTempDir("layouts") + "/fuselayout.xml";
        testenv::WriteFile(m_file, kLayouts);
        m_chip.m_strName = "ATtest";
        m_chip.m_bLowFuse = m_chip.m_bHighFuse = m_chip.m_bExtFuse = true;
        m_chip.m_nLowFuseLayout = 4;
        m_chip.m_nHighFuseLayout = 2;
        m_chip.m_nExtFuseLayout = 1;
    }

    ChipFuseLayouts Layouts() const { return ChipFuseLayouts(m_chip, m_file); }

    std::string m_file;
    CAVRChip m_chip;
};

TEST_F(ChipLayouts, LoadsEachByteFromItsSection)
{
    const ChipFuseLayouts layouts = Layouts();
    ASSERT_TRUE(layouts.Layout(FuseByte::Low) && layouts.Layout(FuseByte::High) && layouts.Layout(FuseByte::Ext));
    EXPECT_EQ(layouts.Layout(FuseByte::Low)->BitName(7), "CKDIV8");
    EXPECT_EQ(layouts.Layout(FuseByte::High)->BitName(5), "SPIEN");
    EXPECT_EQ(layouts.Layout(FuseByte::Ext)->ImplementedMask(), 0x03);

    const auto spien = layouts.Find("Spien");
    ASSERT_TRUE(spien);
    EXPECT_EQ(spien->byte, FuseByte::High);
    EXPECT_EQ(spien->position, 0) << "the lower of two positions with the name";
    EXPECT_FALSE(layouts.Find("SUT0"));

    const FuseBytes defaults = layouts.Defaults();
    EXPECT_EQ(defaults[FuseByte::Low], 0x7E);
    EXPECT_EQ(defaults[FuseByte::High], 0xDF);
    EXPECT_EQ(defaults[FuseByte::Ext], 0xFD);
}

// Id 0 and a byte the chip lacks have no layout, even where the file has a
// LAYOUT without id.
TEST_F(ChipLayouts, IdZeroAndAbsentBytesHaveNone)
{
    m_chip.m_nLowFuseLayout = 0;
    m_chip.m_bExtFuse = false;
    const std::string withoutId = std::string(kLayouts).replace(std::string(kLayouts).find("<LAYOUT id=\"4\">"),
                                                                 15, "<LAYOUT>");
    testenv::WriteFile(m_file, withoutId);
    const ChipFuseLayouts layouts = Layouts();
    EXPECT_EQ(layouts.Layout(FuseByte::Low), nullptr);
    EXPECT_NE(layouts.Layout(FuseByte::High), nullptr);
    EXPECT_EQ(layouts.Layout(FuseByte::Ext), nullptr);
    EXPECT_FALSE(layouts.Defaults()[FuseByte::Low]);
}

TEST_F(ChipLayouts, MissingFileIsReportedOnceAndGivesNoLayouts)
{
    LogCapture log;
    const ChipFuseLayouts layouts(m_chip, m_file + ".gone");
    EXPECT_EQ(log.records.size(), 1u);
    for (FuseByte byte : kFuseBytes)
        EXPECT_EQ(layouts.Layout(byte), nullptr);
}

TEST_F(ChipLayouts, ReadBackComparesOnlyImplementedBits)
{
    const ChipFuseLayouts layouts = Layouts();
    const CFuseLayout* ext = layouts.Layout(FuseByte::Ext);
    const CFuseLayout* high = layouts.Layout(FuseByte::High);
    struct
    {
        uint8_t written, readBack;
        const CFuseLayout* layout;
        bool matches;
    } const cases[] = {
        {0x05, 0xFD, ext, true},   // unimplemented bits read 1
        {0x01, 0xFF, ext, false},  // BODLEVEL1 did not take
        {0xFD, 0x01, ext, true},   // unimplemented bits are ignored either way
        {0xD9, 0xD9, high, true},  {0xD9, 0xD8, high, false}, // every bit of a full layout counts
        {0x05, 0xFD, nullptr, true},  // no layout: a 1 read back may be an unused bit
        {0xFF, 0xFE, nullptr, false}, // but a 0 where 1 was written is a difference
        {0x62, 0x62, nullptr, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FuseReadBackMatches(c.written, c.readBack, c.layout), c.matches)
            << std::hex << int(c.written) << " read " << int(c.readBack);
}

class SafetyCheck : public ChipLayouts
{
protected:
    std::vector<FuseWarning> Check(const FuseBytes& current, const FuseBytes& next) const
    {
        const ChipFuseLayouts layouts = Layouts();
        return FuseSafetyCheck().Check(FuseChange{layouts, current, next});
    }

    static FuseBytes High(uint8_t value)
    {
        FuseBytes bytes;
        bytes[FuseByte::High] = value;
        return bytes;
    }
};

TEST_F(SafetyCheck, LockOutBitsAskWhenTheyChangeThatWay)
{
    struct
    {
        const char* what;
        uint8_t current, next;
        std::vector<std::string> bits;
    } const cases[] = {
        {"RSTDISBL programmed", 0xDF, 0x5F, {"RSTDISBL"}},
        {"DWEN programmed", 0xDF, 0x9F, {"DWEN"}},
        {"SPIEN unprogrammed (the first bit of that name)", 0xDE, 0xDF, {"SPIEN"}},
        {"all three", 0xDE, 0x3F, {"RSTDISBL", "DWEN", "SPIEN"}},
        {"already programmed RSTDISBL stays", 0x5F, 0x5F, {}},
        {"unprogramming RSTDISBL is safe", 0x5F, 0xDF, {}},
        {"programming SPIEN is safe", 0xDF, 0xDE, {}},
        {"other bits", 0xDF, 0xC0, {}},
    };
    for (const auto& c : cases)
    {
        const auto warnings = Check(High(c.current), High(c.next));
        std::vector<std::string> bits;
        for (const FuseWarning& w : warnings)
        {
            bits.push_back(w.bit.utf8_string());
            EXPECT_NE(w.question.Find(w.bit), wxNOT_FOUND) << c.what;
            EXPECT_TRUE(w.question.EndsWith("?")) << c.what;
            EXPECT_EQ(w.reason.Find('\n'), wxNOT_FOUND) << c.what;
            EXPECT_NE(w.reason.Find("high fuse bit"), wxNOT_FOUND) << c.what;
        }
        EXPECT_EQ(bits, c.bits) << c.what;
    }
}

TEST_F(SafetyCheck, BytesNotWrittenOrUnknownAreNotChecked)
{
    EXPECT_TRUE(Check(High(0xDF), FuseBytes()).empty());
    EXPECT_TRUE(Check(FuseBytes(), High(0x1F)).empty());
}

// A byte the chip has but no layout describes leaves the write unjudged:
// the check fails closed, naming what is missing.
TEST_F(SafetyCheck, AByteWithoutALayoutWarns)
{
    m_chip.m_nHighFuseLayout = 0;
    const auto warnings = Check(High(0xDF), High(0xDF));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].reason, "chips.xml names no high fuse layout for ATtest: the fuse bits cannot be checked");
    m_chip.m_nHighFuseLayout = 2;
    EXPECT_TRUE(Check(High(0xDF), High(0xDF)).empty());
}

TEST_F(SafetyCheck, CurrentValuesAreTheGivenElseTheDefaults)
{
    const ChipFuseLayouts layouts = Layouts();
    FuseBytes read;
    read[FuseByte::High] = 0x12;
    const FuseBytes current = CurrentFuseValues(layouts, read);
    EXPECT_EQ(current[FuseByte::Low], 0x7E);
    EXPECT_EQ(current[FuseByte::High], 0x12);
    EXPECT_EQ(current[FuseByte::Ext], 0xFD);
}

TEST_F(SafetyCheck, FurtherRulesAddTheirWarnings)
{
    FuseSafetyCheck check;
    check.AddRule([](const FuseChange& change, std::vector<FuseWarning>& warnings) {
        const auto bit = change.Bit("CKDIV8");
        if (bit && bit->was != bit->will)
            warnings.push_back({"CKDIV8", "changed?", "CKDIV8 changed"});
    });
    const ChipFuseLayouts layouts = Layouts();
    FuseBytes current = layouts.Defaults();
    FuseBytes next;
    next[FuseByte::Low] = 0xFE;
    next[FuseByte::High] = 0x5F;
    const auto warnings = check.Check(FuseChange{layouts, current, next});
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].bit, "RSTDISBL");
    EXPECT_EQ(warnings[1].bit, "CKDIV8");
}
}
