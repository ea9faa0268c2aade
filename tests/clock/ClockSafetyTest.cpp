#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fuse/ClockSafety.h"
#include "Fuse/FuseSummary.h"
#include "chips/ChipDatabase.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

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
        {"ATmega328P", Bytes(0x62),
         "Clock: Internal RC Oscillator 8 MHz, start-up 6 CK/14 CK + 65 ms, divided by 8 (CKDIV8) = 1 MHz"},
        {"ATmega328P", Bytes(0xE2), "Clock: Internal RC Oscillator 8 MHz, start-up 6 CK/14 CK + 65 ms"},
        {"ATmega328P", Bytes(0x63),
         "Clock: Internal 128 kHz RC Oscillator, start-up 6 CK/14 CK + 65 ms, divided by 8 (CKDIV8) = 16 kHz"},
        // A crystal's frequency is the board's.
        {"ATmega16U2", Bytes(0x5E),
         "Clock: External Crystal Oscillator, 8.0 MHz and up, start-up 258 CK + 65 ms, divided by 8 (CKDIV8)"},
        {"ATtiny26", Bytes(0x61), "Clock: PLL Clock (from the internal RC oscillator), start-up 1024 CK + 64 ms, "
                                  "No internal capacitors on XTAL1 and XTAL2 (CKOPT = 1)"},
        {"ATtiny26", Bytes(0x64), "Clock: the clock bits select no clock source that this chip defines"},
        {"ATmega8", Bytes(0xE1, 0xD9),
         "Clock: Internal RC Oscillator, 1 MHz, start-up 6 CK + 64 ms, Oscillator swings less than full "
         "rail-to-rail, lower power (CKOPT = 1)"},
        {"ATtiny13", Bytes(0x6A, 0xFF),
         "Clock: Internal RC Oscillator, 9.6 MHz, start-up 14 CK + 64 ms, divided by 8 (CKDIV8) = 1.2 MHz"},
        // SUT = 11 with the internal RC is reserved on the ATmega8.
        {"ATmega8", Bytes(0xF4, 0xD9), "Clock: the clock bits select no clock source that this chip defines"},
    };
    for (const auto& c : cases)
    {
        const CAVRChip& chip = Chip(c.chip);
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        EXPECT_EQ(ChipClock(chip, Data("clocksystems.xml")).Describe(layouts, c.bytes).utf8_string(), c.line) << c.chip;
    }
}

// Every rule of a fuse write, judged as the write task judges it: the chip's
// layouts and clock system, the bytes the chip holds and the bytes to write.
// Each row names the bits of the warnings it expects, in order; none is a
// write that must stay silent.
TEST_F(ClockSafetyTest, FuseWriteRuleTable)
{
    const struct
    {
        const char* label;
        const char* chip;
        FuseBytes current;
        FuseBytes next;
        std::vector<std::string> bits;
    } cases[] = {
        // Lock-out bits.
        {"RSTDISBL", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, 0x59), {"RSTDISBL"}},
        {"DWEN", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, 0x99), {"DWEN"}},
        {"SPIEN unprogrammed", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, 0xF9), {"SPIEN"}},
        {"RSTDISBL already programmed", "ATmega328P", Bytes(0x62, 0x59, 0xFF), Bytes(-1, 0x59), {}},
        {"ATmega169A RSTDISBL, extended bit 0", "ATmega169A", Bytes(0x62, 0x99, 0xFF), Bytes(0x62, 0x99, 0xFE),
         {"RSTDISBL"}},
        {"ATtiny13 RSTDISBL", "ATtiny13", Bytes(0x6A, 0xFF), Bytes(-1, 0xFE), {"RSTDISBL"}},
        // Clock-select values the chip does not define.
        {"ATmega328P reserved 61", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(0x61), {"CKSEL"}},
        {"ATtiny2313 reserved 65", "ATtiny2313", Bytes(0x64, 0xDF, 0xFF), Bytes(0x65), {"CKSEL"}},
        {"ATmega32U4 reserved 53", "ATmega32U4", Bytes(0x52, 0x99, 0xFB), Bytes(0x53), {"CKSEL"}},
        {"ATtiny84 reserved 63", "ATtiny84", Bytes(0x62, 0xDF, 0xFF), Bytes(0x63), {"CKSEL"}},
        {"ATtiny13 reserved 6E", "ATtiny13", Bytes(0x6A, 0xFF), Bytes(0x6E), {"CKSEL"}},
        {"ATtiny85 reserved 72", "ATtiny85", Bytes(0x62, 0xDF, 0xFF), Bytes(0x72), {"CKSEL"}},
        {"ATtiny26 reserved 64 (PLLCK programmed)", "ATtiny26", Bytes(0xE1, 0xF7), Bytes(0x64), {"CKSEL"}},
        {"writing back a reserved value the chip holds", "ATmega328P", Bytes(0x61, 0xD9, 0xFF), Bytes(0x61), {}},
        // Parts outside the chip.
        {"RC to crystal", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(0xFF), {"CKSEL"}},
        {"RC to external clock", "ATtiny13", Bytes(0x6A, 0xFF), Bytes(0x68), {"CKSEL"}},
        {"RC to external RC", "ATmega8", Bytes(0xE1, 0xD9), Bytes(0xE5), {"CKSEL"}},
        {"crystal to watch crystal", "AT90USB162", Bytes(0x5E, 0xD9, 0xF4), Bytes(0x56), {"CKSEL"}},
        {"crystal to watch crystal, ATmega328P", "ATmega328P", Bytes(0xFF, 0xD9, 0xFF), Bytes(0xE4), {"CKSEL"}},
        {"crystal to external clock", "ATmega328P", Bytes(0xFF, 0xD9, 0xFF), Bytes(0xE0), {"CKSEL"}},
        {"crystal to another crystal", "ATmega328P", Bytes(0xFF, 0xD9, 0xFF), Bytes(0xF7), {}},
        {"external clock to RC", "ATmega328P", Bytes(0xE0, 0xD9, 0xFF), Bytes(0xE2), {}},
        // Internal sources, CKDIV8: the ISP clock adapts (Automatic finds it).
        {"RC to 128 kHz", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(0x63), {}},
        {"128 kHz divided by 8", "ATtiny13", Bytes(0x6A, 0xFF), Bytes(0x6B), {}},
        {"ATtiny26 PLL clock 61", "ATtiny26", Bytes(0xE1, 0xF7), Bytes(0x61), {}},
        // Factory and board settings, and bytes written back unchanged.
        {"ATmega328P factory", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(0x62, 0xD9, 0xFF), {}},
        {"Arduino Uno board", "ATmega328P", Bytes(0xFF, 0xDE, 0xFD), Bytes(0xFF, 0xDE, 0xFD), {}},
        {"ATtiny85 at 8 MHz internal", "ATtiny85", Bytes(0x62, 0xDF, 0xFF), Bytes(0xE2, 0xDF, 0xFF), {}},
        {"ATtiny13 at 9.6 MHz", "ATtiny13", Bytes(0x6A, 0xFF), Bytes(0x7A, 0xFF), {}},
        {"ATmega16U2 at FF/D9/F4", "ATmega16U2", Bytes(0x5E, 0xD9, 0xF4), Bytes(0xFF, 0xD9, 0xF4), {}},
        {"high byte only", "ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, 0xDA), {}},
        {"CKOPT alone", "ATmega8", Bytes(0xE1, 0xD9), Bytes(-1, 0xC9), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const CAVRChip& chip = Chip(c.chip);
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        ASSERT_TRUE(layouts.Problem().empty()) << layouts.Problem();
        const auto warnings =
            ChipFuseSafetyCheck(chip, Data("clocksystems.xml")).Check(FuseChange{layouts, c.current, c.next});
        std::vector<std::string> bits;
        for (const FuseWarning& w : warnings)
        {
            bits.push_back(w.bit.utf8_string());
            EXPECT_TRUE(w.question.EndsWith("Write the fuses anyway?")) << w.question;
            EXPECT_FALSE(w.reason.empty());
        }
        EXPECT_EQ(bits, c.bits) << (warnings.empty() ? std::string() : warnings.front().reason.utf8_string());
    }
}

// Without whole layouts or the clock system nothing can be judged: every
// write of a fuse byte warns and names the file and what is wrong with it.
TEST_F(ClockSafetyTest, TheCheckFailsClosed)
{
    const std::string dir = testenv::MakeTempDir("failclosed");
    const wxString missing = dir + "/fuselayout.xml";
    const wxString broken = dir + "/broken.xml";
    testenv::WriteFile(broken.utf8_string(), "<FUSELAYOUTS><HIGHFUSE><LAYOUT id=\"5\">");
    const wxString partial = dir + "/partial.xml";
    // The high layout without its SPIEN and RSTDISBL bits.
    testenv::WriteFile(partial.utf8_string(),
                       "<FUSELAYOUTS><LOWFUSE><LAYOUT id=\"1\">"
                       "<BIT position=\"0\" name=\"CKSEL0\"/><BIT position=\"1\" name=\"CKSEL1\"/>"
                       "<BIT position=\"2\" name=\"CKSEL2\"/><BIT position=\"3\" name=\"CKSEL3\"/>"
                       "<BIT position=\"4\" name=\"SUT0\"/><BIT position=\"5\" name=\"SUT1\"/>"
                       "<BIT position=\"6\" name=\"CKOUT\"/><BIT position=\"7\" name=\"CKDIV8\"/>"
                       "</LAYOUT></LOWFUSE><HIGHFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"BOOTRST\"/>"
                       "</LAYOUT></HIGHFUSE><EXTFUSE><LAYOUT id=\"1\"><BIT position=\"0\" name=\"BODLEVEL0\"/>"
                       "</LAYOUT></EXTFUSE></FUSELAYOUTS>");
    CAVRChip chip = Chip("ATmega328P");
    CAVRChip partialChip = chip;
    partialChip.m_nLowFuseLayout = partialChip.m_nHighFuseLayout = partialChip.m_nExtFuseLayout = 1;
    CAVRChip unknownLayout = chip;
    unknownLayout.m_nHighFuseLayout = 99;
    CAVRChip unknownClock = chip;
    unknownClock.m_nClockSystem = 99;
    const struct
    {
        const char* label;
        const CAVRChip& chip;
        wxString layoutFile;
        wxString clockFile;
        const char* reason;
    } cases[] = {
        {"layouts missing", chip, missing, Data("clocksystems.xml"),
         "fuselayout.xml is missing: the fuse bits cannot be checked"},
        {"layouts truncated", chip, broken, Data("clocksystems.xml"),
         "broken.xml cannot be read (not a fuse layout file): the fuse bits cannot be checked"},
        {"chip's layout id not in the file", unknownLayout, Data("fuselayout.xml"), Data("clocksystems.xml"),
         "fuselayout.xml has no high fuse layout 99 for ATmega328P: the fuse bits cannot be checked"},
        {"a layout without some bits", partialChip, partial, Data("clocksystems.xml"),
         "partial.xml: the high fuse layout 1 lacks bit 1, 2, 3, 4, 5, 6, 7: the fuse bits cannot be checked"},
        {"clock systems missing", chip, Data("fuselayout.xml"), dir + "/clocksystems.xml",
         "clocksystems.xml is missing: the clock bits cannot be checked"},
        {"clock systems truncated", chip, Data("fuselayout.xml"), broken,
         "broken.xml cannot be read (not a clock system file): the clock bits cannot be checked"},
        {"chip's clock system not in the file", unknownClock, Data("fuselayout.xml"), Data("clocksystems.xml"),
         "clocksystems.xml has no clock system 99 for ATmega328P: the clock bits cannot be checked"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const ChipFuseLayouts layouts(c.chip, c.layoutFile);
        const FuseBytes current = Bytes(0x62, 0xD9, 0xFF);
        // Harmless values: only the unreadable file speaks.
        const auto warnings =
            ChipFuseSafetyCheck(c.chip, c.clockFile).Check(FuseChange{layouts, current, Bytes(-1, 0xD9)});
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings[0].reason, c.reason);
        EXPECT_TRUE(warnings[0].question.EndsWith("Write the fuses anyway?"));
        // Nothing written, nothing to warn about.
        EXPECT_TRUE(ChipFuseSafetyCheck(c.chip, c.clockFile).Check(FuseChange{layouts, current, FuseBytes()}).empty());
    }
}

// A clock so slow that even the programmer's slowest ISP clock (500 Hz)
// cannot reach it asks; a slower fixed ISP clock is only a line.
TEST_F(ClockSafetyTest, TooSlowForEveryIspClockAsksSlowerThanTheSettingIsANote)
{
    const std::string dir = testenv::MakeTempDir("slow");
    const std::string file = dir + "/clocksystems.xml";
    testenv::WriteFile(file, "<clock><clocksystem id=\"1\">"
                             "<type name=\"Internal RC Oscillator 9.6 MHz\" image=\"internal-rc.png\" cksel=\"--10\" option=\"-\">"
                             "<startuptime details=\"fast\" sut=\"00\"/></type>"
                             "<type name=\"Internal 16 kHz Oscillator\" image=\"internal-32khz.png\" cksel=\"--11\" option=\"-\">"
                             "<startuptime details=\"fast\" sut=\"00\"/></type>"
                             "</clocksystem></clock>");
    CAVRChip chip = Chip("ATtiny13");
    chip.m_nClockSystem = 1;
    const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
    const auto check = ChipFuseSafetyCheck(chip, file);
    // This clock system is not the ATtiny13's: the program's own table
    // says so first; the clock rules still judge by what it says.
    const auto judge = [&](const FuseBytes& next) {
        auto warnings = check.Check(FuseChange{layouts, Bytes(0x72, 0xFF), next});
        EXPECT_FALSE(warnings.empty());
        if (!warnings.empty())
        {
            EXPECT_NE(warnings[0].reason.Find("the data files disagree with the program's own fuse table"),
                      wxNOT_FOUND)
                << warnings[0].reason;
            warnings.erase(warnings.begin());
        }
        return warnings;
    };
    // 16 kHz: a 2 kHz ISP clock programs it.
    EXPECT_TRUE(judge(Bytes(0x73)).empty());
    // CKDIV8 makes it 2 kHz, which needs an ISP clock below 500 Hz.
    const auto warnings = judge(Bytes(0x63));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].bit, "CKDIV8");
    EXPECT_EQ(warnings[0].reason, "the chip would run at 2 kHz, too slowly for the slowest ISP clock (500 Hz)");

    EXPECT_EQ(FastestWorkingIspClock(16000), 3);
    EXPECT_EQ(FastestWorkingIspClock(2000), 0);
    EXPECT_EQ(IspClockNote(16000, 12),
              "At 16 kHz the chip needs an ISP clock of 2 kHz or slower: choose it (or Automatic) in Settings > "
              "Hardware Settings > Speed.");
    EXPECT_EQ(IspClockNote(16000, 0), "") << "Automatic finds it";
    EXPECT_EQ(IspClockNote(16000, 3), "") << "2 kHz works";
    EXPECT_EQ(IspClockNote(8e6, 12), "") << "1.5 MHz programs a chip at 8 MHz";
    EXPECT_EQ(IspClockNote(1e6, 12), "At 1 MHz the chip needs an ISP clock of 187.5 kHz or slower: choose it (or "
                                     "Automatic) in Settings > Hardware Settings > Speed.");
}
}

namespace
{
// The lines under the fuse boxes for a few values: the clock with CKDIV8,
// brown-out in volts, reset vector and boot section, EESAVE, and the risks against the factory
// setting; the ISP clock line only when a fixed setting is too fast.
TEST_F(ClockSafetyTest, FusePageSummary)
{
    const auto summary = [](const char* chip, FuseBytes values, int isp = 0) {
        return SummarizeFuses(Chip(chip), values, isp, Data("fuselayout.xml"), Data("clocksystems.xml"));
    };
    const FuseSummary factory = summary("ATmega328P", Bytes(0x62, 0xD9, 0xFF));
    EXPECT_EQ(factory.lines, "Clock: Internal RC Oscillator 8 MHz, start-up 6 CK/14 CK + 65 ms, divided by 8 "
                             "(CKDIV8) = 1 MHz\nBrown-out: off; reset starts at address 0; EEPROM cleared by chip "
                             "erase\nBoot section: 2048 words (4096 bytes) from 0x7000 (word 0x3800)");
    EXPECT_EQ(factory.risks, "");

    const FuseSummary uno = summary("ATmega328P", Bytes(0xFF, 0xDE, 0xFD));
    EXPECT_EQ(uno.lines, "Clock: External Crystal Oscillator, 8.0 MHz and up, start-up 16384 CK/14 CK + 65 ms\n"
                         "Brown-out: on at 2.7 V; reset starts the boot loader; EEPROM cleared by chip erase\n"
                         "Boot section: 256 words (512 bytes) from 0x7E00 (word 0x3F00)");
    EXPECT_EQ(uno.risks, "The new fuse values select the clock source \"External Crystal Oscillator\".");

    const FuseSummary slow = summary("ATmega328P", Bytes(0x63, 0x51, -1), 12);
    EXPECT_NE(slow.lines.Find("\nAt 16 kHz the chip needs an ISP clock of 2 kHz or slower"), wxNOT_FOUND)
        << slow.lines;
    EXPECT_NE(slow.lines.Find("EEPROM kept by chip erase (EESAVE)"), wxNOT_FOUND) << slow.lines;
    EXPECT_EQ(slow.risks, "Programming RSTDISBL turns the RESET pin into an ordinary I/O pin.");

    // A byte not given counts as its factory default; ATmega8's BODEN.
    EXPECT_EQ(summary("ATmega8", Bytes(-1, -1)).lines,
              "Clock: Internal RC Oscillator, 1 MHz, start-up 6 CK + 64 ms, Oscillator swings less than full "
              "rail-to-rail, lower power (CKOPT = 1)\nBrown-out: off; reset starts at address 0; "
              "EEPROM cleared by chip erase\nBoot section: 1024 words (2048 bytes) from 0x1800 (word 0x0C00)");
}
}
