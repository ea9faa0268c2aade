#include <gtest/gtest.h>

#include <string>

#include "Fuse/ClockSafety.h"
#include "frame/ChipDatabase.h"
#include "support/TestEnv.h"

namespace
{
// The shipped chips, layouts and clock systems.
class ClockSafetyTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ReadChipDatabase(Data("chips.xml"), s_chips)); }
    static wxString Data(const char* name) { return testenv::DataDir() + "/Data/" + name; }

    static const CAVRChip& Chip(const char* name)
    {
        for (size_t i = 0; i < s_chips.GetCount(); ++i)
            if (s_chips[i].m_strName == name)
                return s_chips[i];
        throw std::runtime_error(name);
    }

    static FuseBytes Bytes(int low, int high = -1, int ext = -1)
    {
        FuseBytes b;
        const int v[] = {low, high, ext};
        for (int i = 0; i < 3; ++i)
            if (v[i] >= 0)
                b.value[i] = static_cast<uint8_t>(v[i]);
        return b;
    }

    static CAVRChipArray s_chips;
};
CAVRChipArray ClockSafetyTest::s_chips;

TEST_F(ClockSafetyTest, ClockLineNamesSourceOptionStartupAndOscillator)
{
    const struct
    {
        const char* chip;
        FuseBytes bytes;
        const char* line;
    } cases[] = {
        {"ATmega328P", Bytes(0xFF, 0xD9, 0xFF),
         "Clock: External Crystal Oscillator, 8.0 MHz and up, start-up 16384 CK/14 CK + 65 ms"},
        {"ATmega328P", Bytes(0x62), "Clock: Internal RC Oscillator 8 MHz, start-up 6 CK/14 CK + 65 ms"},
        {"ATmega8", Bytes(0xE1, 0xD9),
         "Clock: Internal RC Oscillator, 1 MHz, start-up 6 CK + 64 ms, Oscillator swings less than full "
         "rail-to-rail, lower power (CKOPT = 1)"},
        {"ATtiny13", Bytes(0x6A, 0xFF), "Clock: Internal RC Oscillator, 9.6 MHz, start-up 14 CK + 64 ms"},
        // SUT = 11 with the internal RC is reserved on the ATmega8.
        {"ATmega8", Bytes(0xF4, 0xD9), "Clock: the clock bits match no source of this chip's clock system"},
    };
    for (const auto& c : cases)
    {
        const CAVRChip& chip = Chip(c.chip);
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        EXPECT_EQ(ChipClock(chip, Data("clocksystems.xml")).Describe(layouts, c.bytes), c.line) << c.chip;
    }
}

TEST_F(ClockSafetyTest, AsksBeforeANewKindOfClockThatNeedsOutsidePartsOrASlowProgrammer)
{
    const struct
    {
        const char* label;
        const char* chip;
        int clock; // replaces the chip's clock system id when not -1
        FuseBytes current;
        FuseBytes next;
        const char* reason; // nullptr: no warning
    } cases[] = {
        {"RC to crystal", "ATmega328P", -1, Bytes(0x62, 0xD9, 0xFF), Bytes(0xFF),
         "the clock bits select External Crystal Oscillator, which needs parts outside the chip"},
        {"RC to external clock", "ATtiny13", -1, Bytes(0x6A, 0xFF), Bytes(0x68),
         "the clock bits select External Clock, which needs parts outside the chip"},
        {"RC to 128 kHz", "ATmega328P", -1, Bytes(0x62, 0xD9, 0xFF), Bytes(0x63),
         "the clock bits select Internal 128 kHz RC Oscillator, which needs a slow programming clock"},
        {"RC to RC", "ATmega328P", -1, Bytes(0x62, 0xD9, 0xFF), Bytes(0xE2), nullptr},
        {"crystal to another crystal", "ATmega328P", -1, Bytes(0xFF, 0xD9, 0xFF), Bytes(0xF7), nullptr},
        {"high byte only", "ATmega328P", -1, Bytes(0x62, 0xD9, 0xFF), Bytes(-1, 0xDA), nullptr},
        {"CKOPT alone", "ATmega8", -1, Bytes(0xE1, 0xD9), Bytes(-1, 0xC9), nullptr},
        {"no clock system", "ATmega328P", 0, Bytes(0x62, 0xD9, 0xFF), Bytes(0xFF), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CAVRChip chip = Chip(c.chip);
        if (c.clock >= 0)
            chip.m_nClockSystem = c.clock;
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        const auto warnings =
            ChipFuseSafetyCheck(chip, Data("clocksystems.xml")).Check(FuseChange{layouts, c.current, c.next});
        if (!c.reason)
        {
            EXPECT_TRUE(warnings.empty()) << warnings.front().reason;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].bit, "CKSEL");
        EXPECT_EQ(warnings[0].reason, c.reason);
        EXPECT_TRUE(warnings[0].question.EndsWith("Write the fuses anyway?"));
    }
}
}
