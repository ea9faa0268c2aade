// The production log's CSV lines.
#include <gtest/gtest.h>

#include "production/ProductionLog.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

using testenv::ReadFile;
using testenv::WriteFile;

namespace
{
TEST(ProductionLog, QuotesFieldsThatNeedIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text;
}

TEST(ProductionLog, LineHoldsEveryColumnInOrder)
{
    BoardRecord record{"2026-01-02 03:04:05", "usb:001:002", "1E 95 0F", "SN000007 (spoilt)", false, 12.345,
                       "Verification failed, at 0x0010"};
    EXPECT_EQ(CsvLine(record), "2026-01-02 03:04:05,usb:001:002,1E 95 0F,SN000007 (spoilt),FAIL,12.3,"
                               "\"Verification failed, at 0x0010\"");
    record.passed = true;
    record.reason.clear();
    EXPECT_EQ(CsvLine(record).substr(CsvLine(record).rfind("(spoilt),")), "(spoilt),PASS,12.3,");
}

// Each line is on disk once appended, while the log is still open; the
// header is written to a new file only.
TEST(ProductionLog, AppendsFlushedLinesAndOneHeader)
{
    const std::string file = testenv::MakeTempDir("prodlog") + "/log.csv";
    std::string error;
    BoardRecord record;
    record.programmer = "usb:SIM1";
    record.passed = true;
    {
        ProductionLog log;
        ASSERT_TRUE(log.Open(file, error)) << error;
        ASSERT_TRUE(log.Append(record));
        EXPECT_EQ(ReadFile(file), std::string(ProductionLog::Header()) + "\n" + CsvLine(record) + "\n");
    }
    ProductionLog again;
    ASSERT_TRUE(again.Open(file, error));
    ASSERT_TRUE(again.Append(record));
    EXPECT_EQ(ReadFile(file), std::string(ProductionLog::Header()) + "\n" + CsvLine(record) + "\n" +
                                  CsvLine(record) + "\n");
    ProductionLog nowhere;
    EXPECT_FALSE(nowhere.Open(file + "/no", error));
}
}
