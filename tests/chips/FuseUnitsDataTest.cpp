// The shipped fuseunits.xml against the chip list and the fuse layouts:
// every chip with BODLEVEL or BOOTSZ bits has a table whose values are the
// ones its bits can take, brown-out levels are plausible voltages, and boot
// sections double from BOOTSZ = 11 to 00, fill whole flash pages and leave
// room for an application. The lock layouts follow the boot section too.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <wx/tokenzr.h>
#include <wx/xml/xml.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/FuseUnits.h"
#include "chips/ChipDatabase.h"
#include "support/TestEnv.h"

namespace
{
std::string Data(const char* name) { return testenv::DataDir() + "/Data/" + name; }

int BitsNamed(const ChipFuseLayouts& layouts, std::initializer_list<const char*> names)
{
    int count = 0;
    for (const char* name : names)
        count += layouts.Find(name) ? 1 : 0;
    return count;
}

class FuseUnitsDataTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ReadChipDatabase(Data("chips.xml"), m_chips)); }
    CAVRChipArray m_chips;
};

TEST_F(FuseUnitsDataTest, BrownOutTablesFitTheLayouts)
{
    for (size_t i = 0; i < m_chips.GetCount(); ++i)
    {
        const CAVRChip& chip = m_chips[i];
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        const ChipFuseUnits units(chip.m_strName, Data("fuseunits.xml"));
        const int width = BitsNamed(layouts, {"BODLEVEL", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2"});
        const std::string name = chip.m_strName.ToStdString();
        if (width == 0)
        {
            EXPECT_FALSE(units.HasBrownOutTable()) << name;
            continue;
        }
        ASSERT_TRUE(units.HasBrownOutTable()) << name;
        // Switched by a bit of its own (BODEN, BODACT) or by the level's all-ones value.
        const bool switched = layouts.Find("BODEN") || layouts.Find("BODACT0");
        std::set<wxString> seen;
        bool off = false;
        for (const auto& level : units.BrownOutLevels())
        {
            EXPECT_EQ(level.bits.length(), static_cast<size_t>(width)) << name << " " << level.bits;
            EXPECT_TRUE(seen.insert(level.bits).second) << name << ": " << level.bits << " twice";
            if (level.volts.empty())
            {
                off = true;
                EXPECT_EQ(level.bits, wxString('1', width)) << name << ": only all ones turns it off";
                continue;
            }
            double volts = 0;
            ASSERT_TRUE(level.volts.ToCDouble(&volts)) << name;
            EXPECT_TRUE(volts >= 1.7 && volts <= 4.6) << name << " " << level.volts;
        }
        EXPECT_EQ(off, !switched) << name;
    }
}

TEST_F(FuseUnitsDataTest, BootSizesFitFlashAndPages)
{
    for (size_t i = 0; i < m_chips.GetCount(); ++i)
    {
        const CAVRChip& chip = m_chips[i];
        const ChipFuseLayouts layouts(chip, Data("fuselayout.xml"));
        const ChipFuseUnits units(chip.m_strName, Data("fuseunits.xml"));
        const std::string name = chip.m_strName.ToStdString();
        const int width = BitsNamed(layouts, {"BOOTSZ0", "BOOTSZ1"});
        EXPECT_EQ(width != 0, layouts.Find("BOOTRST").has_value()) << name;
        if (width == 0)
        {
            EXPECT_FALSE(units.HasBootTable()) << name;
            continue;
        }
        ASSERT_EQ(width, 2) << name;
        long previous = 0;
        for (const char* bits : {"11", "10", "01", "00"})
        {
            const auto size = units.Boot(bits);
            ASSERT_TRUE(size) << name << " BOOTSZ = " << bits;
            if (previous)
            {
                EXPECT_EQ(size->words, previous * 2) << name << " BOOTSZ = " << bits;
            }
            previous = size->words;
            EXPECT_EQ(size->words * 2 % chip.m_nPageSize, 0) << name << ": whole pages";
        }
        EXPECT_EQ(units.BootSizes().size(), 4u) << name;
        EXPECT_LE(previous * 2, static_cast<long>(chip.m_nFlashSize) / 2) << name << ": half the flash at most";
    }
}

// Every chip the file names exists, in at most one group of each kind.
TEST_F(FuseUnitsDataTest, NamesOnlyKnownChipsOnce)
{
    std::set<wxString> known;
    for (size_t i = 0; i < m_chips.GetCount(); ++i)
        known.insert(m_chips[i].m_strName);
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load(Data("fuseunits.xml")));
    std::map<wxString, std::set<wxString>> groups; // kind -> chips
    for (const wxXmlNode* group = doc.GetRoot()->GetChildren(); group; group = group->GetNext())
    {
        if (group->GetType() != wxXML_ELEMENT_NODE)
            continue;
        wxStringTokenizer names(group->GetAttribute("chips"), " \t\r\n", wxTOKEN_STRTOK);
        while (names.HasMoreTokens())
        {
            const wxString name = names.GetNextToken();
            EXPECT_TRUE(known.count(name)) << name;
            EXPECT_TRUE(groups[group->GetName()].insert(name).second) << name << " twice in " << group->GetName();
        }
    }
    EXPECT_EQ(groups.size(), 2u);
}

// A chip's lock layout has the boot lock bits exactly when it has a boot
// section; lock bits default to unprogrammed.
TEST_F(FuseUnitsDataTest, LockLayoutsFollowTheBootSection)
{
    for (size_t i = 0; i < m_chips.GetCount(); ++i)
    {
        const CAVRChip& chip = m_chips[i];
        const std::string name = chip.m_strName.ToStdString();
        ASSERT_TRUE(chip.m_bLockByte) << name;
        CFuseLayout lock(255);
        ASSERT_TRUE(lock.LoadLayout(chip.m_nLockLayout, FUSE_SECTION_LOCK, Data("fuselayout.xml"))) << name;
        EXPECT_EQ(lock.BitName(0), "LB1") << name;
        EXPECT_EQ(lock.BitName(1), "LB2") << name;
        EXPECT_EQ(lock.DefaultByte(), 0xFF) << name;
        const bool boot = ChipFuseLayouts(chip, Data("fuselayout.xml")).Find("BOOTRST").has_value();
        const wxString blb[] = {"BLB01", "BLB02", "BLB11", "BLB12"};
        for (int p = 2; p < 6; ++p)
            EXPECT_EQ(lock.BitName(p), boot ? blb[p - 2] : wxString(kUnimplementedBit)) << name << " bit " << p;
        EXPECT_TRUE(lock.IsUnimplemented(6) && lock.IsUnimplemented(7)) << name;
    }
}
}
