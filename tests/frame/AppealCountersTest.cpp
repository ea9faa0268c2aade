#include <optional>

#include <gtest/gtest.h>

#include "frame/AppealCounters.h"

namespace
{
TEST(AppealCounters, IntervalChangesOnlyAtTheExactSteps)
{
    const struct
    {
        int32_t chipsBurnt;
        std::optional<int32_t> popupFreq;
    } cases[] = {
        {0, std::nullopt},  {1, std::nullopt},  {24, std::nullopt}, {25, 5},
        {26, std::nullopt}, {49, std::nullopt}, {50, 3},            {51, std::nullopt},
        {99, std::nullopt}, {100, 2},           {101, std::nullopt}, {125, std::nullopt},
        {200, std::nullopt}, {-25, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupFreqStepAt(c.chipsBurnt), c.popupFreq) << c.chipsBurnt;
}

TEST(AppealCounters, StartCounterBeyondTheIntervalStartsOver)
{
    const struct
    {
        int32_t runCount;
        int32_t popupFreq;
        bool reset;
    } cases[] = {
        {1000, 999, true}, {999, 999, false}, {0, 999, false}, {6, 5, true},
        // Compared as unsigned: a negative count is huge, a negative
        // interval holds any count.
        {-1, 999, true},   {5, -1, false},    {-1, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunCountNeedsReset(c.runCount, c.popupFreq), c.reset)
            << c.runCount << " " << c.popupFreq;
}

TEST(AppealCounters, StatusTextPadsOnlyTheChipCount)
{
    EXPECT_EQ(CountersStatusText(0, 1, 999), "N:000000 RC:1 F:999");
    EXPECT_EQ(CountersStatusText(42, 0, 5), "N:000042 RC:0 F:5");
    EXPECT_EQ(CountersStatusText(1234567, -3, 2), "N:1234567 RC:-3 F:2");
}
}
