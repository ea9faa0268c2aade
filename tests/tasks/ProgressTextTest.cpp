#include <gtest/gtest.h>

#include "tasks/ProgressText.h"

TEST(ProgressText, ElapsedTimeCarriesSecondsIntoMinutes)
{
    int minutes = 0;
    int seconds = 58;
    AdvanceElapsedTime(minutes, seconds);
    EXPECT_EQ(ElapsedTimeText(minutes, seconds), "Time Elapsed: 00 MIN & 59 SEC");
    AdvanceElapsedTime(minutes, seconds);
    EXPECT_EQ(ElapsedTimeText(minutes, seconds), "Time Elapsed: 01 MIN & 00 SEC");
}

TEST(ProgressText, PercentIsTruncatedAndPadded)
{
    struct Case
    {
        int value, range;
        const char* text;
    };
    const Case cases[] = {
        {1, 3, "33 %"}, {2, 3, "66 %"}, {7, 100, "07 %"}, {0, 100, "00 %"},
        {100, 100, "100 %"}, {5, 0, "00 %"}, {262144, 262144, "100 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentText(c.value, c.range), c.text) << c.value << "/" << c.range;
}

TEST(ProgressText, LogTimeUsesTheTwelveHourClock)
{
    EXPECT_EQ(LogTimeText(wxDateTime(14, wxDateTime::Jan, 2026, 14, 5, 9)), "02:05:09 PM");
    EXPECT_EQ(LogTimeText(wxDateTime(14, wxDateTime::Jan, 2026, 0, 30, 0)), "12:30:00 AM");
}
