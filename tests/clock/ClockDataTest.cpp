// Walks every choice the clock dialog offers for every chip of chips.xml
// through the dialog's setting rules and checks the clock-select value it
// makes against the chip's facts (tests/fixtures/fuses/avr-fuse-facts.json,
// from the vendor's device descriptions): the value must be valid for the
// chip, mean what the dialog's texts say, and have the start-up time they
// name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockRules.h"
#include "chips/ChipDatabase.h"
#include "support/MiniJson.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
using testjson::Value;
using Tokens = std::set<std::string>;

// Where CKSEL and SUT sit in a chip's clock-select field, told by the field's
// mask: CKSEL0.. from bit 0, then SUT0..; and PLLCK where the field has it
// (ATtiny26, bit 7; -1 none).
struct FieldLayout
{
    int cksel;
    int sut;
    int pllck;
};

FieldLayout LayoutOf(unsigned mask)
{
    switch (mask)
    {
    case 0x3F: return {4, 2, -1};
    case 0x0F: return {2, 2, -1}; // ATtiny13
    case 0x1F: return {4, 1, -1}; // ATtiny1634, ATtiny441/841
    case 0xBF: return {4, 2, 7};
    }
    ADD_FAILURE() << "unknown clock field mask " << mask;
    return {4, 2, -1};
}

unsigned Hex(const Value& v) { return static_cast<unsigned>(std::strtoul(v.text.c_str(), nullptr, 16)); }

// The short words of the vendor's texts, spelled out as a reader would.
Tokens TokensOf(std::string text, bool expand)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, std::vector<std::string>> words = {
        {"ext", {"external"}},     {"int", {"internal"}},   {"osc", {"oscillator"}},
        {"res", {"resonator"}},    {"freq", {"frequency"}}, {"wd", {"watchdog"}},
        {"xosc", {"crystal", "oscillator"}}, {"comp", {"compatible"}}, {"ck", {"clock"}}};
    static const std::regex token(R"([a-z0-9]+(\.[0-9]+)?)");
    Tokens out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
    {
        const std::string word = it->str();
        const auto found = expand ? words.find(word) : words.end();
        if (found == words.end())
            out.insert(word);
        else
            out.insert(found->second.begin(), found->second.end());
    }
    return out;
}

bool Includes(const Tokens& big, const Tokens& small)
{
    return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

std::string Join(const Tokens& t)
{
    std::string s;
    for (const std::string& w : t)
        s += w + " ";
    return s;
}

// "16K CK/16 CK + 16 ms" and "16384 CK/16 CK + 16 ms" are the same time.
std::string NormalTime(std::string time)
{
    static const std::regex kilo(R"(\b16K CK)");
    return std::regex_replace(time, kilo, "16384 CK");
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    for (std::string& p : parts)
    {
        p.erase(0, p.find_first_not_of(' '));
        p.erase(p.find_last_not_of(' ') + 1);
    }
    return parts;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Notes the vendor adds to a start-up time, and what our texts must say for them.
const std::map<std::string, std::string> kNotes = {
    {"int cap", "with the internal load capacitors"}, {"ceramic res", "ceramic resonator"},
    {"crystal osc", "crystal"}, {"fast rising power", "fast rising power"},
    {"slowly rising power", "slowly rising power"}, {"BOD enable", "brown-out detection"},
    {"BOD enabled", "brown-out detection"}};


// One complete choice of the dialog.
struct Choice
{
    int type, option, startup, ckopt;
};

ClockBitChanges ChangesOf(const CClockType& type, const Choice& c)
{
    ClockBitChanges all = SourceChanges(type);
    for (const ClockBitChanges& part :
         {OptionChanges(type, c.option), StartupChanges(type, c.startup), CkoptChanges(type, c.ckopt)})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ClockDataTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_facts = testjson::Parse(testenv::ReadFile(testenv::TestDir() + "/fixtures/fuses/avr-fuse-facts.json"));
        ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", s_chips));
    }
    static Value s_facts;
    static CAVRChipArray s_chips;
};
Value ClockDataTest::s_facts;
CAVRChipArray ClockDataTest::s_chips;

TEST_F(ClockDataTest, EveryChoiceOfEveryChipIsAValidValueWithTheMeaningItsTextsClaim)
{
    const wxString path = testenv::DataDir() + "/Data/clocksystems.xml";
    ASSERT_EQ(s_chips.GetCount(), 100u);
    for (size_t i = 0; i < s_chips.GetCount(); ++i)
    {
        const CAVRChip& chip = s_chips[i];
        const std::string name = chip.m_strName.ToStdString();
        SCOPED_TRACE(name);
        ASSERT_TRUE(s_facts.Has(name));
        const Value& facts = s_facts[name];
        const Value& field = facts["sut_cksel"];
        const FieldLayout layout = LayoutOf(Hex(field["mask"]));
        const Value* ckoptFacts = facts.Find("ckopt");

        std::map<unsigned, const Value*> valid;
        std::vector<Tokens> meanings;
        for (const Value& v : field["values"].items)
        {
            valid[Hex(v["value"])] = &v;
            meanings.push_back(TokensOf(v["meaning"].text, true));
        }

        ASSERT_GT(chip.m_nClockSystem, 0);
        CClockSystem system;
        ASSERT_TRUE(system.Load(chip.m_nClockSystem, path)) << "clock system " << chip.m_nClockSystem;

        std::set<unsigned> reached;
        for (int t = 0; t < system.GetCount(); ++t)
        {
            const CClockType& type = system[t];
            const int options = type.HasOptionList() ? type.GetOptionCount() : 1;
            const int ckopts = std::max(1, type.GetCkoptCount());
            EXPECT_EQ(type.GetCkoptCount() > 0, ckoptFacts != nullptr) << "oscillator list of " << type.GetName();
            EXPECT_NE(KindOfClockType(type), ClockSourceKind::Unknown) << type.GetName();
            for (int o = 0; o < options; ++o)
                for (int u = 0; u < type.GetStartupTimeCount(); ++u)
                    for (int k = 0; k < ckopts; ++k)
                    {
                        const Choice c{t, type.HasOptionList() ? o : -1, u, type.GetCkoptCount() ? k : -1};
                        const wxString optionText = c.option >= 0 ? type.GetOptionEntry(o).m_strDetails : "";
                        const std::string startupText = type.GetStartupTime(u).m_strDetails.ToStdString();
                        SCOPED_TRACE((type.GetName() + " / " + optionText + " / " + startupText).ToStdString());
                        EXPECT_EQ(CheckClockChoices(&type, c.option, c.startup, c.ckopt), ClockCheck::Pass);

                        // The choice alone decides the field: the same value
                        // whatever the bits were before.
                        const ClockBitChanges changes = ChangesOf(type, c);
                        unsigned value[2] = {0, 0};
                        bool ckopt[2] = {false, false};
                        for (int start = 0; start < 2; ++start)
                        {
                            ClockBits bits;
                            bits.fill(start == 1);
                            ApplyClockChanges(changes, bits);
                            for (int b = 0; b < layout.cksel; ++b)
                                value[start] |= unsigned(*bits[b]) << b;
                            for (int b = 0; b < layout.sut; ++b)
                                value[start] |= unsigned(*bits[4 + b]) << (layout.cksel + b);
                            if (layout.pllck >= 0)
                                value[start] |= unsigned(*bits[static_cast<int>(ClockBit::PLLCK)]) << layout.pllck;
                            ckopt[start] = *bits[6];
                        }
                        ASSERT_EQ(value[0], value[1]) << "bits left to chance";
                        // No bit the chip lacks is touched (it would show "Cannot find ...").
                        for (const ClockBitChange& change : changes)
                        {
                            const int b = static_cast<int>(change.bit);
                            const bool exists = b < 4   ? b < layout.cksel
                                                : b < 6 ? b - 4 < layout.sut
                                                : change.bit == ClockBit::PLLCK ? layout.pllck >= 0
                                                                                : ckoptFacts != nullptr;
                            EXPECT_TRUE(exists) << "sets " << ClockBitName(change.bit);
                        }

                        const auto fact = valid.find(value[0]);
                        ASSERT_NE(fact, valid.end()) << "value 0x" << std::hex << value[0] << " is not valid";
                        reached.insert(value[0]);

                        // Start-up time: the vendor's time, then our notes.
                        const std::vector<std::string> startup = Split((*fact->second)["startup"].text, ';');
                        const std::string time = NormalTime(startup[0]);
                        const size_t at = startupText.find(time);
                        ASSERT_NE(at, std::string::npos) << "start-up is " << time;
                        EXPECT_TRUE(at == 0 || startupText.compare(at - 2, 2, ", ") == 0);
                        EXPECT_TRUE(startupText.size() == at + time.size() || startupText[at + time.size()] == ' ');

                        // Meaning: every word of the vendor's meaning is in our
                        // texts, and they claim no other meaning of the chip.
                        const std::string claimText =
                            (type.GetName() + " " + optionText + " ").ToStdString() +
                            startupText.substr(0, at) + startupText.substr(at + time.size());
                        const Tokens claim = TokensOf(claimText, false);
                        const Tokens own = TokensOf((*fact->second)["meaning"].text, true);
                        EXPECT_TRUE(Includes(claim, own)) << "meaning " << (*fact->second)["meaning"].text
                                                          << "; texts say: " << Join(claim);
                        for (const Tokens& other : meanings)
                            EXPECT_TRUE(!Includes(claim, other) || Includes(own, other))
                                << "texts also claim " << Join(other);
                        for (const auto& note : kNotes)
                        {
                            const bool noted = std::find(startup.begin() + 1, startup.end(), note.first) != startup.end();
                            if (noted)
                            {
                                EXPECT_NE(Lower(claimText).find(note.second), std::string::npos) << note.first;
                            }
                        }
                        const bool intcap = std::find(startup.begin(), startup.end(), "int cap") != startup.end();
                        EXPECT_EQ(Lower(claimText).find("with the internal") != std::string::npos, intcap);

                        // Oscillator option.
                        if (ckoptFacts)
                        {
                            const std::string text = type.GetCkoptSetting(k).m_strDetails.ToStdString();
                            const Value* meaning = nullptr;
                            std::vector<Tokens> others;
                            for (const Value& v : (*ckoptFacts)["values"].items)
                            {
                                others.push_back(TokensOf(v["meaning"].text, true));
                                if (Hex(v["value"]) == unsigned(ckopt[0]))
                                    meaning = &v;
                            }
                            ASSERT_TRUE(meaning);
                            const Tokens said = TokensOf(text, false);
                            const Tokens want = TokensOf((*meaning)["meaning"].text, true);
                            EXPECT_TRUE(Includes(said, want)) << text;
                            for (const Tokens& other : others)
                                EXPECT_TRUE(!Includes(said, other) || Includes(want, other)) << text;
                        }
                    }
        }

        // Every valid value can be chosen (ATtiny26's PLL clock too).
        std::set<unsigned> missing;
        for (const auto& v : valid)
            if (!reached.count(v.first))
                missing.insert(v.first);
        EXPECT_EQ(missing, std::set<unsigned>());
    }
}
}

namespace
{
// Every bit a clock choice sets is named in the chip's fuse layouts, so the
// dialog never says "Cannot find ..." for a listed chip.
TEST_F(ClockDataTest, EveryBitAChoiceSetsIsInTheChipsLayouts)
{
    const wxString clocks = testenv::DataDir() + "/Data/clocksystems.xml";
    const wxString layoutsFile = testenv::DataDir() + "/Data/fuselayout.xml";
    for (size_t i = 0; i < s_chips.GetCount(); ++i)
    {
        const CAVRChip& chip = s_chips[i];
        SCOPED_TRACE(chip.m_strName.ToStdString());
        const ChipFuseLayouts layouts(chip, layoutsFile);
        CClockSystem system;
        ASSERT_TRUE(system.Load(chip.m_nClockSystem, clocks));
        std::set<ClockBit> used;
        for (int t = 0; t < system.GetCount(); ++t)
        {
            const CClockType& type = system[t];
            std::vector<ClockBitChanges> all = {SourceChanges(type)};
            for (int o = 0; o < type.GetOptionCount(); ++o)
                all.push_back(OptionChanges(type, o));
            for (int u = 0; u < type.GetStartupTimeCount(); ++u)
                all.push_back(StartupChanges(type, u));
            for (int k = 0; k < type.GetCkoptCount(); ++k)
                all.push_back(CkoptChanges(type, k));
            for (const ClockBitChanges& changes : all)
                for (const ClockBitChange& change : changes)
                    used.insert(change.bit);
        }
        for (ClockBit bit : used)
            EXPECT_TRUE(layouts.Find(ClockBitName(bit))) << ClockBitName(bit);
    }
}
}
