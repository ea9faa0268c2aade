// The entries of the programmer choice and what the settings keep of them.
#include <gtest/gtest.h>

#include "settings/ProgrammerChoice.h"

namespace
{
const std::vector<ProgrammerPort> kAttached = {{"usb:001:002", "SIM1"}, {"usb:001:003", ""}};
}

TEST(ProgrammerChoice, ListsTheAttachedOnesAfterFirstFound)
{
    const ProgrammerChoice choice(kAttached, "");
    const std::vector<wxString> labels = {"First found", "usb:001:002 SIM1", "usb:001:003"};
    EXPECT_EQ(choice.Labels(), labels);
    EXPECT_EQ(choice.Selection(), 0);
    EXPECT_EQ(choice.SettingOf(0), "");
    EXPECT_EQ(choice.SettingOf(1), "usb:SIM1") << "kept by serial number";
    EXPECT_EQ(choice.SettingOf(2), "usb:001:003") << "no serial number: kept by port";
    EXPECT_EQ(choice.SettingOf(-1), "");
    EXPECT_EQ(choice.SettingOf(3), "");
}

TEST(ProgrammerChoice, TheStoredOneIsSelectedAndKeptWhenAbsent)
{
    const struct
    {
        std::vector<ProgrammerPort> attached;
        const char* stored;
        int selection;
        const char* extraLabel; // "" = no entry added
    } cases[] = {
        {kAttached, "usb", 0, ""},
        {kAttached, "usb:SIM1", 1, ""},
        {kAttached, "usb:1:3", 2, ""},
        {kAttached, "usb:001:003", 2, ""},
        // Replugged into another port: still found by its serial number.
        {{{"usb:002:007", "SIM1"}}, "usb:SIM1", 1, ""},
        {kAttached, "usb:SIM9", 3, "usb:SIM9 (not attached)"},
        {{}, "usb:001:002", 1, "usb:001:002 (not attached)"},
        {kAttached, "garbage", 3, "garbage (not attached)"},
    };
    for (const auto& c : cases)
    {
        const ProgrammerChoice choice(c.attached, c.stored);
        EXPECT_EQ(choice.Selection(), c.selection) << c.stored;
        const bool extra = *c.extraLabel != 0;
        ASSERT_EQ(choice.Labels().size(), c.attached.size() + 1 + (extra ? 1 : 0)) << c.stored;
        if (extra)
        {
            EXPECT_EQ(choice.Labels().back(), c.extraLabel);
            EXPECT_EQ(choice.SettingOf(c.selection), c.stored) << "confirming the dialog keeps the choice";
        }
    }
}
