#include <gtest/gtest.h>

#include <string>

#include "frame/ChipMenuLimit.h"
#include "support/LogCapture.h"

namespace
{
CAVRChipArray Named(size_t count)
{
    CAVRChipArray chips;
    CAVRChip chip;
    for (size_t i = 0; i < count; ++i)
    {
        chip.m_strName = "C" + std::to_string(i);
        chips.Add(chip);
    }
    return chips;
}

TEST(ChipMenuLimit, ChipsBeyondTheMenuAreDroppedAndReportedOnce)
{
    CAVRChipArray chips = Named(104);
    LogCapture capture;
    KeepMenuChips(chips);
    ASSERT_EQ(chips.GetCount(), kMaxChips);
    EXPECT_EQ(chips.Last().m_strName, "C100");
    ASSERT_EQ(capture.records.size(), 1u);
    EXPECT_EQ(capture.records[0].level, wxLOG_Warning);
    EXPECT_EQ(capture.records[0].text, "chips.xml lists more chips than the Chip menu can hold: only the first 101 are "
                                       "used, 3 more are ignored.\n");
}

TEST(ChipMenuLimit, AFullMenuIsNoFailure)
{
    CAVRChipArray chips = Named(kMaxChips);
    LogCapture capture;
    KeepMenuChips(chips);
    EXPECT_EQ(chips.GetCount(), kMaxChips);
    EXPECT_TRUE(capture.records.empty());
}
} // namespace
