#include <gtest/gtest.h>

#include <string>

#include "chips/ChipDatabase.h"
#include "chips/ChipSearch.h"
#include "frame/Mnemonics.h"
#include "support/TestEnv.h"

namespace
{
const CAVRChipArray& ShippedChips()
{
    static CAVRChipArray chips;
    if (chips.IsEmpty())
        ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips);
    return chips;
}

std::string BestMatch(const wxString& query)
{
    const ChipSearchResult found = SearchChips(ShippedChips(), query);
    if (found.chips.empty())
        return "";
    return ShippedChips()[found.chips[found.best]].m_strName.utf8_string();
}
}

// What the user types and the chip Enter then takes.
TEST(ChipSearch, QueryFindsTheChipMeant)
{
    ASSERT_GT(ShippedChips().GetCount(), 50u);
    const struct
    {
        const char* query;
        const char* best;
    } cases[] = {
        {"m328p", "ATmega328P"},   // avrdude's part id
        {"M328P", "ATmega328P"},   // any case
        {"328", "ATmega328"},      // the number, first of the database
        {"328p", "ATmega328P"},
        {"atmega328p", "ATmega328P"},
        {"mega328p", "ATmega328P"},
        {"tiny85", "ATtiny85"},
        {"t85", "ATtiny85"},
        {"85", "ATtiny85"},        // a number, not "ATtiny85" part of "ATmega8515"
        {"2560", "ATmega2560"},
        {"usb1286", "AT90USB1286"},
        {"c128", "AT90CAN128"},
        {"pwm81", "AT90PWM81"},    // no avrdude id: the name alone
        {" m8 ", "ATmega8"},       // spaces around
        {"xyz", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BestMatch(c.query), c.best) << '"' << c.query << '"';
}

// The list is grouped by family, ATtiny first, and narrows to the matches.
TEST(ChipSearch, ResultsAreGroupedByFamily)
{
    const ChipSearchResult all = SearchChips(ShippedChips(), "");
    ASSERT_EQ(all.chips.size(), ShippedChips().GetCount());
    int lastFamily = -1;
    for (size_t index : all.chips)
    {
        const int family = static_cast<int>(FamilyOf(ShippedChips()[index].m_strName));
        EXPECT_GE(family, lastFamily) << ShippedChips()[index].m_strName;
        lastFamily = family;
    }
    EXPECT_EQ(ShippedChips()[all.chips.front()].m_strName.Left(6), "ATtiny");
    EXPECT_EQ(FamilyName(FamilyOf("AT90CAN32")), "AT90USB/CAN/PWM");

    const ChipSearchResult some = SearchChips(ShippedChips(), "328");
    for (size_t index : some.chips)
        EXPECT_TRUE(ShippedChips()[index].m_strName.Contains("328")) << ShippedChips()[index].m_strName;
}

TEST(Mnemonics, EveryLabelGetsAKeyOfItsOwn)
{
    const struct
    {
        std::vector<std::string> labels; // UTF-8, whatever the locale the tests run in
        std::vector<std::string> expected;
    } cases[] = {
        // Word starts first; a taken letter moves on; accelerators stay.
        {{"File", "Flash\tCtrl+Shift+R", "Fuse Bits", ""}, {"&File", "F&lash\tCtrl+Shift+R", "Fuse &Bits", ""}},
        // A mnemonic brought along holds when it is free.
        {{"E&xit", "Edit", "Erase"}, {"E&xit", "&Edit", "E&rase"}},
        // A literal ampersand stays one.
        {{"Save && Close"}, {"&Save && Close"}},
        // Letters of the label's own script, the case of Cyrillic folded;
        // a Bengali letter with a nukta is another key, a vowel sign none.
        {{"ফাইল", "পড়ুন", "ডড়"}, {"&ফাইল", "&পড়ুন", "&ডড়"}},
        {{"Файл", "фільтр", "Правка"}, {"&Файл", "ф&ільтр", "&Правка"}},
        {{"ডায়াল", "ডিস্ক"}, {"&ডায়াল", "ডি&স্ক"}},
        // A label whose only letter an earlier one took gets it, the earlier
        // one moving to another of its letters.
        {{"Tab", "Ta", "T"}, {"Ta&b", "T&a", "&T"}},
        // No letter free, or none at all: a Latin one is added after it.
        {{"Ф", "ф", "..."}, {"&Ф", "ф (&A)", "... (&B)"}},
    };
    for (const auto& c : cases)
    {
        std::vector<wxString> labels;
        for (const std::string& label : c.labels)
            labels.push_back(wxString::FromUTF8(label));
        std::vector<std::string> assigned;
        for (const wxString& label : AssignMnemonics(labels))
            assigned.push_back(label.utf8_string());
        EXPECT_EQ(assigned, c.expected) << c.labels.front();
    }
}
