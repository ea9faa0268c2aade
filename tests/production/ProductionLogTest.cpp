// The production log's CSV lines.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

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

namespace
{
// Runs `work` with files limited to `bytes`, as on a disk that is full past
// them (SIGXFSZ ignored, so writes fail with EFBIG).
template <typename Work> void WithFilesLimitedTo(rlim_t bytes, Work work)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = bytes;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    work();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}
}

// A log that takes no line says so: at the start when it is no regular file
// (a pipe is refused without waiting for a reader) or its header does not
// fit, and at each line that does not reach the disk.
TEST(ProductionLog, SaysWhenItCannotBeWritten)
{
    const std::string dir = testenv::MakeTempDir("prodlogfail");
    ASSERT_EQ(mkfifo((dir + "/pipe.csv").c_str(), 0644), 0);
    for (const std::string& file : {std::string("/dev/full"), dir + "/pipe.csv", dir})
    {
        ProductionLog log;
        std::string error;
        EXPECT_FALSE(log.Open(file, error)) << file;
        EXPECT_EQ(error, file + ": not a regular file (a folder, device, pipe or socket)");
        EXPECT_FALSE(log.Append(BoardRecord{}));
    }

    WithFilesLimitedTo(0, [&] {
        ProductionLog log;
        std::string error;
        EXPECT_FALSE(log.Open(dir + "/new.csv", error));
        EXPECT_EQ(error, dir + "/new.csv: File too large");
    });

    const std::string file = dir + "/full.csv";
    ProductionLog log;
    std::string error;
    ASSERT_TRUE(log.Open(file, error)) << error;
    BoardRecord record;
    record.reason = std::string(5000, 'x');
    WithFilesLimitedTo(std::string(ProductionLog::Header()).size() + 1, [&] {
        EXPECT_FALSE(log.Append(record, &error));
        EXPECT_EQ(error, file + ": File too large");
    });
}
