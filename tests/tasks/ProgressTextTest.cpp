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

// Rows of at most ten "pixels", one per character: broken at blanks, inside
// a word only when it is wider than a row; joined back they give the text.
TEST(ProgressText, LongLogLinesWrapIntoRows)
{
    const auto measure = [](const wxString& s) { return static_cast<int>(s.length()); };
    const struct
    {
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {""}},
        {"short line", {"short line"}},
        {"the chip was erased", {"the chip", "was erased"}},
        {"0123456789ABCDE xy", {"0123456789", "ABCDE xy"}},
        {"ab 0123456789ABC", {"ab", "0123456789", "ABC"}},
        // Blanks other than the break are kept, leading ones too.
        {" A L L    T A S K S", {" A L L   ", "T A S K S"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::vector<LogRow> rows = WrapLogText(c.text, 10, measure);
        std::vector<std::string> texts;
        wxString joined;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            texts.push_back(rows[i].text.utf8_string());
            EXPECT_LE(measure(rows[i].text), 10);
            joined += (i > 0 && rows[i].afterBlank ? " " : "") + rows[i].text;
        }
        EXPECT_EQ(texts, c.rows);
        EXPECT_EQ(joined, c.text);
    }
}
