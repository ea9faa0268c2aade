// Serial number formats, and numbers handed out once, across restarts and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "production/SerialNumbers.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

using testenv::ReadFile;
using testenv::WriteFile;

namespace
{
struct EncodeCase
{
    const char* format;
    uint32_t number;
    std::vector<uint8_t> bytes;
};

TEST(SerialFormat, EncodesEachFormat)
{
    const EncodeCase cases[] = {
        {"u16le", 0x1234, {0x34, 0x12}},
        {"u16be", 0x1234, {0x12, 0x34}},
        {"u32le", 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {"u32be", 0x12345678, {0x12, 0x34, 0x56, 0x78}},
        {"u16le", 0xFFFF, {0xFF, 0xFF}},
        {"ascii:SN%06u", 42, {'S', 'N', '0', '0', '0', '0', '4', '2'}},
        {"ascii:%x-%%", 255, {'f', 'f', '-', '%'}},
        {"ascii:%d", 4000000000u, {'4', '0', '0', '0', '0', '0', '0', '0', '0', '0'}},
    };
    for (const EncodeCase& c : cases)
    {
        SerialFormat format;
        std::string error;
        ASSERT_TRUE(SerialFormat::Parse(c.format, format, error)) << c.format << ": " << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(format.Encode(c.number, bytes)) << c.format;
        EXPECT_EQ(bytes, c.bytes) << c.format;
    }
}

TEST(SerialFormat, RefusesMalformedFormatsAndNumbersTooLarge)
{
    for (const char* bad : {"", "u8", "U16LE", "u16", "ascii:", "ascii:SN", "ascii:%u%u", "ascii:%s", "ascii:%",
                            "ascii:%ld", "ascii:%5.2f", "ascii:%n"})
    {
        SerialFormat format;
        std::string error;
        EXPECT_FALSE(SerialFormat::Parse(bad, format, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    SerialFormat u16;
    std::string error;
    ASSERT_TRUE(SerialFormat::Parse("u16be", u16, error));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(u16.Encode(0x10000, bytes)) << "a 16-bit format takes no larger number";
}

// A long pattern gives its whole text: one cut short would give every board
// the same number.
TEST(SerialFormat, LongTextsAreNotCut)
{
    SerialFormat format;
    std::string error;
    ASSERT_TRUE(SerialFormat::Parse("ascii:%0300u", format, error)) << error;
    EXPECT_EQ(format.Text(1).size(), 300u);
    EXPECT_NE(format.Text(1), format.Text(2));
    EXPECT_EQ(format.Text(2).substr(295), "00002");
    EXPECT_EQ(format.Largest(), 0xFFFFFFFFu);
}

class SerialNumbersTest : public testing::Test
{
protected:
    std::string file = testenv::MakeTempDir("serials") + "/next";
};

TEST_F(SerialNumbersTest, StartsAtStartStepsAndARestartGoesOn)
{
    std::string error;
    std::vector<uint32_t> taken;
    {
        SerialNumbers numbers;
        ASSERT_TRUE(numbers.Open(file, 100, 5, error)) << error;
        for (int i = 0; i < 3; ++i)
        {
            uint32_t n = 0;
            ASSERT_TRUE(numbers.Take(n, error)) << error;
            taken.push_back(n);
        }
    }
    EXPECT_EQ(taken, (std::vector<uint32_t>{100, 105, 110}));
    EXPECT_EQ(ReadFile(file), "115\n");
    // The stored number wins over the start given again.
    SerialNumbers again;
    ASSERT_TRUE(again.Open(file, 100, 5, error)) << error;
    uint32_t n = 0;
    ASSERT_TRUE(again.Take(n, error));
    EXPECT_EQ(n, 115u);
}

TEST_F(SerialNumbersTest, DamagedOrUnwritableStoreIsRefusedNotRestarted)
{
    std::string error;
    for (const char* damaged : {"", "abc\n", "-3\n", "12x\n", "99999999999\n"})
    {
        WriteFile(file, damaged);
        SerialNumbers numbers;
        EXPECT_FALSE(numbers.Open(file, 1, 1, error)) << damaged;
    }
    SerialNumbers nowhere;
    EXPECT_FALSE(nowhere.Open(file + ".d/none/next", 1, 1, error));
}

TEST_F(SerialNumbersTest, NumbersRunOutAtTheTopOfTheRange)
{
    std::string error;
    SerialNumbers numbers;
    ASSERT_TRUE(numbers.Open(file, 0xFFFFFFFEu, 1, error));
    uint32_t n = 0;
    EXPECT_TRUE(numbers.Take(n, error));
    EXPECT_TRUE(numbers.Take(n, error));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    EXPECT_FALSE(numbers.Take(n, error)) << "no wrap to 0";
}

// A 16-bit format ends at 65535: the numbers run out there, instead of every
// later board failing and using one up.
TEST_F(SerialNumbersTest, NumbersRunOutAtTheFormatsLargest)
{
    std::string error;
    SerialFormat u16;
    ASSERT_TRUE(SerialFormat::Parse("u16le", u16, error));
    ASSERT_EQ(u16.Largest(), 0xFFFFu);
    {
        SerialNumbers numbers;
        ASSERT_TRUE(numbers.Open(file, 65534, 1, error, u16.Largest())) << error;
        uint32_t n = 0;
        EXPECT_TRUE(numbers.Take(n, error));
        EXPECT_TRUE(numbers.Take(n, error));
        EXPECT_EQ(n, 65535u);
        EXPECT_FALSE(numbers.Take(n, error));
        EXPECT_EQ(error, "no serial numbers left");
    }
    EXPECT_EQ(ReadFile(file), "65536\n") << "no number used up by the refusal";
    SerialNumbers again;
    EXPECT_FALSE(again.Open(file, 1, 1, error, u16.Largest()));
    EXPECT_EQ(error, file + ": the next serial number, 65536, is past the largest the format holds (65535)");
}

// A pipe in the store's place is refused at once, not waited on.
TEST_F(SerialNumbersTest, StoreThatIsNoRegularFileIsRefused)
{
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    SerialNumbers numbers;
    std::string error;
    EXPECT_FALSE(numbers.Open(file, 1, 1, error));
    EXPECT_EQ(error, file + ": not a regular file (a folder, device, pipe or socket)");
}

TEST_F(SerialNumbersTest, ThreadsNeverGetTheSameNumber)
{
    std::string error;
    SerialNumbers numbers;
    ASSERT_TRUE(numbers.Open(file, 1, 1, error));
    std::vector<std::vector<uint32_t>> got(4);
    std::vector<std::thread> threads;
    for (auto& mine : got)
        threads.emplace_back([&numbers, &mine] {
            std::string e;
            for (int i = 0; i < 50; ++i)
            {
                uint32_t n = 0;
                if (numbers.Take(n, e))
                    mine.push_back(n);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<uint32_t> all;
    for (const auto& mine : got)
        all.insert(mine.begin(), mine.end());
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(ReadFile(file), "201\n");
}

// A second holder of the same store is refused while the first holds it, and
// it is the lock that refuses: a lock file nobody holds (as a killed run
// leaves it) blocks nothing, and a lock taken on it from outside does.
TEST_F(SerialNumbersTest, OneHolderAtATime)
{
    std::string error;
    auto first = std::make_unique<SerialNumbers>();
    ASSERT_TRUE(first->Open(file, 10, 1, error)) << error;
    uint32_t n = 0;
    ASSERT_TRUE(first->Take(n, error)) << error;

    SerialNumbers second;
    EXPECT_FALSE(second.Open(file, 10, 1, error));
    EXPECT_EQ(error, file + " is being used by another production run: let that run end first, or choose another "
                           "log file.");
    EXPECT_EQ(ReadFile(file), "11\n") << "the refused holder wrote nothing";
    ASSERT_TRUE(first->Take(n, error)) << "the first holder goes on: " << error;

    first.reset();
    ASSERT_TRUE(second.Open(file, 10, 1, error)) << error;
    ASSERT_TRUE(second.Take(n, error));
    EXPECT_EQ(n, 12u) << "from where the first holder stopped";

    // A lock taken from outside refuses, and only while it is held.
    const std::string other = file + "-other";
    const int fd = ::open(SerialNumbers::LockFile(other).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    SerialNumbers third;
    EXPECT_FALSE(third.Open(other, 1, 1, error));
    EXPECT_NE(error.find("another production run"), std::string::npos) << error;
    ::close(fd);
    EXPECT_TRUE(third.Open(other, 1, 1, error)) << error;
}
}

// Scanned codes: digits, or the format's own text of a number; refused when
// they are neither, or the format cannot hold the number.
TEST(SerialFormat, ScannedCodes)
{
    const struct
    {
        const char* format;
        const char* code;
        int64_t number; // -1: refused
        const char* reason;
    } cases[] = {
        {"u16le", "65535", 65535, ""},
        {"u16le", "65536", -1, "serial number 65536 does not fit the format"},
        {"u32be", "4294967295", 4294967295LL, ""},
        {"u32be", "4294967296", -1, "serial number 4294967296 does not fit the format"},
        {"u32le", "12a", -1, "\"12a\" is not a serial number"},
        {"u32le", "-5", -1, "\"-5\" is not a serial number"},
        {"ascii:SN%06u", "SN000123", 123, ""},
        {"ascii:SN%06u", "123", 123, ""},
        {"ascii:SN%06u", "SN123", -1, "\"SN123\" is not a serial number"},
        {"ascii:SN%06u", "XY000123", -1, "\"XY000123\" is not a serial number"},
        {"ascii:B%u-7", "B42-7", 42, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + c.code);
        SerialFormat format;
        std::string error;
        ASSERT_TRUE(SerialFormat::Parse(c.format, format, error)) << error;
        uint32_t number = 0;
        EXPECT_EQ(format.Scan(c.code, number, error), c.number >= 0);
        if (c.number >= 0)
        {
            EXPECT_EQ(number, static_cast<uint32_t>(c.number));
        }
        else
        {
            EXPECT_EQ(error, c.reason);
        }
    }
}
