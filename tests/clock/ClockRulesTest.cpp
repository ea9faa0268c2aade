#include <gtest/gtest.h>

#include <string>

#include "Fuse/ClockRules.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
using B = ClockBit;

// A small clock system: a source without options, one with options and an
// oscillator list, one with odd patterns, and a 128 kHz one.
const char* const kSystem = R"(<?xml version="1.0" encoding="UTF-8"?>
<clock><clocksystem id="1">
  <type name="Internal 8 MHz" image="internal-rc.png" cksel="0010" option="-">
    <startuptime details="fast" sut="00"/>
    <startuptime details="slow" sut="10"/>
  </type>
  <type name="Crystal" image="crystal.png" option="Frequency">
    <option details="low" cksel="100-"/>
    <option details="high" cksel="111-"/>
    <startuptime details="258 CK" sut="00" cksel0="0"/>
    <startuptime details="16K CK" sut="11" cksel0="1"/>
    <ckopt details="full swing" value="0"/>
    <ckopt details="low power" value="1"/>
  </type>
  <type name="Odd" image="other.png" cksel="01" option="-">
    <startuptime details="one char" sut="1" cksel0="x"/>
    <startuptime details="dash" sut="-"/>
    <startuptime details="sut0 only" sut="-0" cksel0="1"/>
  </type>
  <type name="128 kHz" image="internal-128khz.png" cksel="-x1-" option="-">
    <startuptime details="any" sut="01"/>
  </type>
</clocksystem></clock>
)";

class ClockRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = testenv::MakeTempDir("rules") + "/clocksystems.xml";
        testenv::WriteFile(path, kSystem);
        ASSERT_TRUE(system.Load(1, path));
    }
    const CClockType& Type(int i) const { return system[i]; }
    CClockSystem system;
};

TEST_F(ClockRulesTest, EachChoiceSetsItsBitsInOrder)
{
    struct Case
    {
        const char* label;
        ClockBitChanges got;
        ClockBitChanges want;
    };
    const Case cases[] = {
        {"source pattern, CKSEL3 first", SourceChanges(Type(0)),
         {{B::CKSEL3, false}, {B::CKSEL2, false}, {B::CKSEL1, true}, {B::CKSEL0, false}}},
        {"a source with options sets nothing itself", SourceChanges(Type(1)), {}},
        {"short pattern leaves the bits it does not reach", SourceChanges(Type(2)),
         {{B::CKSEL3, false}, {B::CKSEL2, true}}},
        {"'-' leaves, other characters give 0", SourceChanges(Type(3)),
         {{B::CKSEL2, false}, {B::CKSEL1, true}}},
        {"option leaves '-' alone", OptionChanges(Type(1), 1),
         {{B::CKSEL3, true}, {B::CKSEL2, true}, {B::CKSEL1, true}}},
        {"option out of range", OptionChanges(Type(1), 2), {}},
        {"sut then cksel0", StartupChanges(Type(1), 1),
         {{B::SUT1, true}, {B::SUT0, true}, {B::CKSEL0, true}}},
        {"one-character sut is SUT1; other cksel0 leaves", StartupChanges(Type(2), 0), {{B::SUT1, true}}},
        {"sut '-' and no cksel0 leave everything", StartupChanges(Type(2), 1), {}},
        {"sut '-0' sets SUT0 alone", StartupChanges(Type(2), 2), {{B::SUT0, false}, {B::CKSEL0, true}}},
        {"ckopt \"1\"", CkoptChanges(Type(1), 1), {{B::CKOPT, true}}},
        {"ckopt other than \"1\"", CkoptChanges(Type(1), 0), {{B::CKOPT, false}}},
        {"no ckopt list", CkoptChanges(Type(0), 0), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.label;
}

TEST_F(ClockRulesTest, OkCheckOrderAndMessages)
{
    struct Case
    {
        int type, option, startup, ckopt;
        ClockCheck want;
        const char* message;
    };
    const Case cases[] = {
        {-1, 0, 0, 0, ClockCheck::NoSource, "Please select a proper \"Main AVR Clock Source\" "},
        {1, -1, -1, -1, ClockCheck::NoOption, "Please select a proper \"Frequency\" "},
        {1, 0, -1, -1, ClockCheck::NoStartup, "Please select a proper \"Start-up Time\""},
        {1, 0, 0, -1, ClockCheck::NoOscillator, "Please select a proper \"Oscillator Option\""},
        {1, 0, 0, 1, ClockCheck::Pass, ""},
        // No option list and no oscillator options: a start-up time is enough.
        {0, -1, -1, -1, ClockCheck::NoStartup, "Please select a proper \"Start-up Time\""},
        {0, -1, 1, -1, ClockCheck::Pass, ""},
    };
    for (const Case& c : cases)
    {
        const CClockType* type = c.type >= 0 ? &Type(c.type) : nullptr;
        const ClockCheck got = CheckClockChoices(type, c.option, c.startup, c.ckopt);
        EXPECT_EQ(got, c.want) << c.type << c.option << c.startup << c.ckopt;
        EXPECT_EQ(ClockCheckMessage(got, type), c.message);
    }
}

TEST_F(ClockRulesTest, FindsTheChoiceAFuseSettingMakes)
{
    // Crystal "high", 16K CK, low power: CKSEL = 1111, SUT = 11, CKOPT = 1.
    ClockBits bits{true, true, true, true, true, true, true};
    auto found = FindClockSelection(system, bits);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, 1);
    EXPECT_EQ(found->option, 1);
    EXPECT_EQ(found->startup, 1);
    EXPECT_EQ(found->ckopt, 1);
    EXPECT_EQ(found->kind, ClockSourceKind::Crystal);
    EXPECT_EQ(DescribeClockSelection(system, found), "Clock: Crystal, high, start-up 16K CK, low power");

    // Internal 8 MHz, slow: CKSEL = 0010, SUT = 10; the chip has no CKOPT.
    bits = {false, true, false, false, false, true, std::nullopt};
    found = FindClockSelection(system, bits);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, 0);
    EXPECT_EQ(found->option, -1);
    EXPECT_EQ(found->startup, 1);
    EXPECT_EQ(found->kind, ClockSourceKind::InternalRC);
    EXPECT_EQ(DescribeClockSelection(system, found), "Clock: Internal 8 MHz, start-up slow");

    // CKSEL = 0010 with SUT = 11 is no listed start-up time of any source.
    bits = {false, true, false, false, true, true, std::nullopt};
    EXPECT_FALSE(FindClockSelection(system, bits));
    EXPECT_EQ(DescribeClockSelection(system, std::nullopt),
              "Clock: the clock bits select no clock source that this chip defines");
}

TEST(ClockKinds, ExternalKindsAreTheOnesNeedingOutsideParts)
{
    EXPECT_FALSE(IsExternalClockKind(ClockSourceKind::InternalRC));
    EXPECT_FALSE(IsExternalClockKind(ClockSourceKind::Unknown));
    EXPECT_FALSE(IsExternalClockKind(ClockSourceKind::InternalSlow));
    EXPECT_TRUE(IsExternalClockKind(ClockSourceKind::ExternalClock));
    EXPECT_TRUE(IsExternalClockKind(ClockSourceKind::Crystal));
    EXPECT_TRUE(IsExternalClockKind(ClockSourceKind::LowFrequencyCrystal));
    EXPECT_TRUE(IsExternalClockKind(ClockSourceKind::ExternalRC));
}

TEST(ClockKinds, FrequenciesReadAsTheyAreWritten)
{
    const struct
    {
        double hz;
        const char* text;
    } cases[] = {{8e6, "8 MHz"}, {1.2e6, "1.2 MHz"}, {9.6e6 / 8, "1.2 MHz"}, {16e3, "16 kHz"},
                 {32768, "32.768 kHz"}, {4096, "4.096 kHz"}, {500, "500 Hz"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatFrequency(c.hz), c.text) << c.hz;
}
}
