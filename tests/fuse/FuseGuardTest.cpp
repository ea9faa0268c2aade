// The fuse guard's own table: it agrees with the vendor facts and with the
// shipped data files, and data files damaged in the ways that let lock-outs
// through before are each a question, while the dangerous write still gets
// its own question from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Fuse/ClockSafety.h"
#include "Fuse/FuseGuard.h"
#include "Fuse/FuseSummary.h"
#include "Fuse/FuseUnits.h"
#include "chips/ChipDatabase.h"
#include "support/MiniJson.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
std::string Data(const char* name) { return testenv::DataDir() + "/Data/" + name; }

const CAVRChip* FindChip(const CAVRChipArray& chips, const char* name)
{
    for (size_t i = 0; i < chips.GetCount(); ++i)
        if (chips[i].m_strName == name)
            return &chips[i];
    return nullptr;
}

FuseBytes Bytes(int low, int high = -1, int ext = -1)
{
    FuseBytes b;
    const int v[] = {low, high, ext};
    for (int i = 0; i < 3; ++i)
        if (v[i] >= 0)
            b.value[i] = static_cast<uint8_t>(v[i]);
    return b;
}

int Hex(const testjson::Value& v) { return std::stoi(v.text, nullptr, 16); }

const char* const kDisagree = "the data files disagree with the program's own fuse table";

// Every chip of the database is in the table under its signature and name,
// with the facts' factory values and clock-select values, the lock-out bits
// where the layouts name them, and a clock system whose every choice sets a
// value the table defines, of the same kind, reaching every value.
TEST(FuseGuardTable, AgreesWithTheFactsAndTheShippedDataFiles)
{
    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(Data("chips.xml"), chips));
    const testjson::Value facts =
        testjson::Parse(testenv::ReadFile(testenv::TestDir() + "/fixtures/fuses/avr-fuse-facts.json"));
    ASSERT_EQ(chips.GetCount(), GuardedChips().size());
    const char* const lockOutNames[] = {"RSTDISBL", "RSTDSBL", "DWEN", "SPIEN"};
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const CAVRChip& chip = chips[i];
        const std::string name = chip.m_strName.utf8_string();
        SCOPED_TRACE(name);
        const GuardedChip* guard = GuardedChipFor(chip);
        ASSERT_TRUE(guard);
        EXPECT_EQ(guard->name, name);
        EXPECT_EQ(guard->signature, chip.m_nSignature);

        const testjson::Value& fact = facts[name];
        const char* const words[] = {"low", "high", "ext"};
        for (int b = 0; b < kFuseByteCount; ++b)
        {
            const testjson::Value* factory = fact["fuse_defaults"].Find(words[b]);
            EXPECT_EQ(guard->hasByte[b], factory != nullptr) << words[b];
            if (factory)
            {
                EXPECT_EQ(guard->factory[b], Hex(*factory)) << words[b];
            }
        }
        const testjson::Value& field = fact["sut_cksel"];
        const int shift = static_cast<int>(field["shift"].number);
        EXPECT_EQ(FuseByteWord(guard->clockByte), field["fuse"].text == "ext" ? "extended" : field["fuse"].text);
        EXPECT_EQ(guard->clockMask, Hex(field["mask"]) << shift);
        std::vector<int> expected, compiled;
        for (const testjson::Value& v : field["values"].items)
            expected.push_back(Hex(v["value"]) << shift);
        for (size_t k = 0; k < guard->clockValueCount; ++k)
            compiled.push_back(guard->clockValues[k].value);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(compiled, expected);

        // The lock-out bits: each one the layouts name is in the table at
        // that place, and the table has no other.
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        ASSERT_EQ(layouts.Problem(), "");
        size_t named = 0;
        bool spien = false;
        for (FuseByte byte : kFuseBytes)
            for (int p = 0; layouts.Layout(byte) && p < 8; ++p)
            {
                const wxString bitName = layouts.Layout(byte)->BitName(p);
                if (std::find(std::begin(lockOutNames), std::end(lockOutNames), bitName) == std::end(lockOutNames))
                    continue;
                ++named;
                spien = spien || bitName == "SPIEN";
                const auto found = std::find_if(guard->lockOut.begin(), guard->lockOut.end(), [&](const GuardedBit& g) {
                    return g.byte == byte && g.position == p && bitName == g.name;
                });
                ASSERT_NE(found, guard->lockOut.end()) << bitName << " at " << FuseByteWord(byte) << " bit " << p;
                EXPECT_EQ(found->endsProgrammingAt, bitName == "SPIEN") << bitName;
            }
        EXPECT_EQ(named, guard->lockOut.size());
        EXPECT_TRUE(spien);

        const ChipClock clock(chip, Data("clocksystems.xml"));
        ASSERT_TRUE(clock.HasSystem());
        EXPECT_EQ(GuardDisagreement(chip, *guard, layouts, &clock.System()), "");
    }
}

// One damage to one data file, the write that was let through with it, and
// the reason that write must still give.
struct Damage
{
    const char* label;
    const char* file;
    std::vector<const char*> within; // found in turn; the change is made after the last
    const char* from;
    const char* to;
    FuseBytes next;
    const char* danger;
    // Judged against the layouts' factory values, as `fuses` does: then the
    // damage can hide the change itself, and only the disagreement asks.
    bool fromDefaults = false;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }

class DamagedDataFiles : public testing::TestWithParam<Damage>
{
};

// The ATmega328P holding its factory fuses: each row damages one file and
// writes what the damage hid from the guard. With the shipped files the same
// write gives its danger and no disagreement; with the damaged ones the
// disagreement too, so the console refuses and the window asks.
TEST_P(DamagedDataFiles, AreAQuestionAndTheDangerStillAsks)
{
    const Damage& d = GetParam();
    const std::string dir = testenv::MakeTempDir("damaged");
    for (const char* name : {"chips.xml", "fuselayout.xml", "clocksystems.xml"})
        testenv::WriteFile(dir + "/" + name, testenv::ReadFile(Data(name)));
    std::string text = testenv::ReadFile(dir + "/" + d.file);
    size_t at = 0;
    for (const char* anchor : d.within)
    {
        at = text.find(anchor, at);
        ASSERT_NE(at, std::string::npos) << anchor;
    }
    at = text.find(d.from, at);
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string(d.from).size(), d.to);

    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged ? "damaged files" : "shipped files");
        const std::string folder = damaged ? dir : testenv::DataDir() + "/Data";
        if (damaged)
            testenv::WriteFile(dir + "/" + d.file, text);
        CAVRChipArray chips;
        ASSERT_TRUE(ReadChipDatabase(folder + "/chips.xml", chips));
        const CAVRChip* chip = FindChip(chips, "ATmega328P");
        ASSERT_TRUE(chip);
        const ChipFuseLayouts layouts(*chip, folder + "/fuselayout.xml");
        const FuseBytes current = d.fromDefaults ? CurrentFuseValues(layouts, FuseBytes()) : Bytes(0x62, 0xD9, 0xFF);
        const auto warnings =
            ChipFuseSafetyCheck(*chip, folder + "/clocksystems.xml").Check(FuseChange{layouts, current, d.next});
        wxString reasons;
        for (const FuseWarning& w : warnings)
            reasons += w.reason + "\n";
        if (!(damaged && d.fromDefaults))
        {
            EXPECT_NE(reasons.Find(d.danger), wxNOT_FOUND) << reasons;
        }
        EXPECT_EQ(reasons.Find(kDisagree) != wxNOT_FOUND, damaged) << reasons;
        if (!damaged)
        {
            EXPECT_EQ(warnings.size(), 1u) << reasons;
        }
    }
}

const char* const kRstdisbl = "programming RSTDISBL (high fuse bit 7)";
const char* const kDwen = "programming DWEN (high fuse bit 6)";
const char* const kSpien = "unprogramming SPIEN (high fuse bit 5)";
const char* const kExternalClock = "the clock bits select External Clock, which needs parts outside the chip";

INSTANTIATE_TEST_SUITE_P(
    FuseGuard, DamagedDataFiles,
    testing::Values(
        Damage{"a CLOCK id that does not parse", "chips.xml", {"<NAME>ATmega328P</NAME>"}, "<CLOCK>3</CLOCK>",
               "<CLOCK>3x</CLOCK>", Bytes(0xE0), kExternalClock},
        Damage{"RSTDISBL with a blank", "fuselayout.xml", {"<HIGHFUSE>", "<LAYOUT id=\"7\">"}, "name=\"RSTDISBL\"",
               "name=\"RSTDISBL \"",
               Bytes(-1, 0x59), kRstdisbl},
        Damage{"DWEN misspelt", "fuselayout.xml", {"<HIGHFUSE>", "<LAYOUT id=\"7\">"}, "name=\"DWEN\"",
               "name=\"DWEM\"", Bytes(-1, 0x99), kDwen},
        Damage{"SPIEN renamed DWEN", "fuselayout.xml", {"<HIGHFUSE>", "<LAYOUT id=\"7\">"}, "name=\"SPIEN\"",
               "name=\"DWEN\"", Bytes(-1, 0xF9), kSpien},
        Damage{"External Clock without cksel", "clocksystems.xml", {"<clocksystem id=\"3\">"},
               "name=\"External Clock\" image=\"external-clock.png\" cksel=\"0000\"",
               "name=\"External Clock\" image=\"external-clock.png\" cksel=\"\"", Bytes(0xE0), kExternalClock},
        Damage{"External Clock shown as internal", "clocksystems.xml", {"<clocksystem id=\"3\">"},
               "name=\"External Clock\" image=\"external-clock.png\"",
               "name=\"External Clock\" image=\"internal-rc.png\"", Bytes(0xE0), kExternalClock},
        Damage{"a reserved clock value given a source", "clocksystems.xml",
               {"<clocksystem id=\"3\">", "Internal 128 kHz RC Oscillator"}, "cksel=\"0011\"", "cksel=\"0001\"",
               Bytes(0xE1), "the clock bits (CKSEL, SUT) select no clock source that the chip defines"},
        Damage{"the chip pointed at another high fuse layout", "chips.xml", {"<NAME>ATmega328P</NAME>"},
               "<HFUSE layout=\"7\">", "<HFUSE layout=\"1\">", Bytes(-1, 0x99), kDwen},
        Damage{"the chip left without its extended fuse", "chips.xml", {"<NAME>ATmega328P</NAME>"},
               "<EFUSE layout=\"5\">YES</EFUSE>", "<EFUSE layout=\"0\">NO</EFUSE>", Bytes(-1, 0x59), kRstdisbl},
        // With no chip read, the layouts' defaults are taken for what it holds:
        // RSTDISBL defaulting to programmed hides the change itself.
        Damage{"RSTDISBL programmed by default", "fuselayout.xml",
               {"<HIGHFUSE>", "<LAYOUT id=\"7\">", "name=\"RSTDISBL\""}, "default=\"1\"", "default=\"0\"",
               Bytes(-1, 0x59), kRstdisbl, true}),
    [](const testing::TestParamInfo<Damage>& info) {
        std::string name;
        for (const char* c = info.param.label; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// A chip the table does not know (a record added to the database) is a
// question for any fuse write; its layouts' names still guard the lock-out
// bits as well as they can.
TEST(FuseGuardTable, AChipItDoesNotKnowIsAQuestion)
{
    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(Data("chips.xml"), chips));
    CAVRChip chip = *FindChip(chips, "ATmega328P");
    chip.m_nSignature = 0x00FF951E;
    EXPECT_EQ(GuardedChipFor(chip), nullptr);
    const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
    const auto check = ChipFuseSafetyCheck(chip, Data("clocksystems.xml"));

    auto warnings = check.Check(FuseChange{layouts, Bytes(0x62, 0xD9), Bytes(-1, 0xD8)});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].reason,
              "ATmega328P (signature 1E 95 FF) is not in the program's own fuse table: the fuse bits cannot be "
              "checked");
    warnings = check.Check(FuseChange{layouts, Bytes(0x62, 0xD9), Bytes(-1, 0x59)});
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1].bit, "RSTDISBL");
    EXPECT_TRUE(check.Check(FuseChange{layouts, Bytes(0x62, 0xD9), FuseBytes()}).empty()) << "nothing written";
}

// The brown-out levels the guard takes as defined are those the summary
// gives volts for (fuseunits.xml), and the factory value: the two cannot
// drift apart when one of them is edited without the other.
TEST(FuseGuardTable, BrownOutLevelsAreThoseTheSummaryKnows)
{
    int checked = 0;
    for (const GuardedChip& chip : GuardedChips())
    {
        SCOPED_TRACE(chip.name);
        const ChipFuseUnits units(chip.name, Data("fuseunits.xml"));
        const GuardedField* field = nullptr;
        for (const GuardedField& f : chip.fields)
            if (std::string(f.name) == "BODLEVEL")
                field = &f;
        if (!field)
        {
            // Every value of the chip's BODLEVEL bits is defined, or it has none.
            if (units.HasBrownOutTable())
            {
                EXPECT_EQ(units.BrownOutLevels().size(), 1u << units.BrownOutLevels()[0].bits.length());
            }
            continue;
        }
        ASSERT_TRUE(units.HasBrownOutTable());
        const int byte = static_cast<int>(field->byte);
        for (int value = 0; value < 256; ++value)
        {
            if ((value & ~field->mask) != 0)
                continue;
            // The bits as the units file writes them, highest BODLEVEL first.
            wxString bits;
            for (int n = 7; n >= 0; --n)
                for (int position = 0; position < 8; ++position)
                    if (field->bitNames[position] && std::string(field->bitNames[position]) ==
                                                         "BODLEVEL" + std::to_string(n))
                        bits += (value >> position & 1) ? '1' : '0';
            const bool factory = (chip.factory[byte] & field->mask) == value;
            EXPECT_EQ(field->Defines(static_cast<uint8_t>(value)), factory || units.BrownOut(bits).has_value())
                << "BODLEVEL " << bits;
        }
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// A brown-out level the chip's datasheet calls reserved asks, like an
// undefined clock value: D9, the ATmega328P's factory high fuse, on an
// ATtiny85 (BODLEVEL 001). Defined levels, chips whose every level is
// defined, and a level the chip holds already ask nothing.
TEST(FuseGuardTable, AReservedBrownOutLevelIsAQuestion)
{
    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(Data("chips.xml"), chips));
    const struct
    {
        const char* chip;
        FuseBytes current, next;
        const char* reason; // nullptr: no question
    } cases[] = {
        {"ATtiny85", Bytes(0x62, 0xDF, 0xFF), Bytes(-1, 0xD9),
         "BODLEVEL = 001 (high fuse) is a value the chip does not define"},
        {"ATtiny85", Bytes(0x62, 0xDF, 0xFF), Bytes(-1, 0xDD), nullptr}, // 2.7 V
        {"ATtiny85", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, 0xD9), nullptr}, // held already
        {"ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, -1, 0xF9),
         "BODLEVEL = 001 (extended fuse) is a value the chip does not define"},
        {"ATmega328P", Bytes(0x62, 0xD9, 0xFF), Bytes(-1, -1, 0xFC), nullptr}, // 4.3 V
        // BODLEVEL2..0 in high bits 3..1.
        {"ATtiny2313", Bytes(0x64, 0xDF, 0xFF), Bytes(-1, 0xD3),
         "BODLEVEL = 001 (high fuse) is a value the chip does not define"},
        {"ATtiny2313", Bytes(0x64, 0xDF, 0xFF), Bytes(-1, 0xDB), nullptr}, // 2.7 V
        {"ATmega8", Bytes(0xE1, 0xD9), Bytes(0x21), nullptr}, // one BODLEVEL bit, both levels defined
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chip);
        const CAVRChip& chip = *FindChip(chips, c.chip);
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        const auto warnings =
            ChipFuseSafetyCheck(chip, Data("clocksystems.xml")).Check(FuseChange{layouts, c.current, c.next});
        if (!c.reason)
        {
            EXPECT_TRUE(warnings.empty()) << warnings[0].reason;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].bit, "BODLEVEL");
        EXPECT_EQ(warnings[0].reason, c.reason);
    }

    // The fuse page's summary names it among the risks.
    const CAVRChip& tiny85 = *FindChip(chips, "ATtiny85");
    const FuseSummary summary =
        SummarizeFuses(tiny85, Bytes(0x62, 0xD9, 0xFF), 0, Data("fuselayout.xml"), Data("clocksystems.xml"));
    EXPECT_NE(summary.risks.Find("The new fuse values give BODLEVEL the value 001, which this chip does not define"),
              wxNOT_FOUND)
        << summary.risks;
}
}
