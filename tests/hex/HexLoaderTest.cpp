#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "hex/HexLoader.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
std::string Fixture(const std::string& name)
{
    return testenv::TestDir() + "/fixtures/hex/" + name;
}

// Loads into an image that starts out zeroed, so bytes the loader failed to
// blank would show.
HexLoadResult Load(const std::string& name, std::vector<uint8_t>& image)
{
    std::fill(image.begin(), image.end(), 0x00);
    return LoadHexFile(Fixture(name), image.data(), static_cast<uint32_t>(image.size()));
}

// Every byte not listed must be 0xFF.
void ExpectImage(const std::vector<uint8_t>& image, const std::map<uint32_t, uint8_t>& bytes,
                 const std::string& name)
{
    for (uint32_t a = 0; a < image.size(); ++a)
    {
        const auto it = bytes.find(a);
        const uint8_t expected = it == bytes.end() ? 0xFF : it->second;
        if (image[a] != expected)
        {
            ADD_FAILURE() << name << ": byte at 0x" << std::hex << a << " is 0x" << int(image[a])
                          << ", expected 0x" << int(expected);
            return;
        }
    }
}
}

TEST(LoadHexFile, ResultsAndPlacementOfTheFixtures)
{
    std::map<uint32_t, uint8_t> fits;
    for (uint32_t i = 0; i < 16; ++i)
        fits[0x7FF0 + i] = static_cast<uint8_t>(i);

    const struct
    {
        const char* file;
        uint32_t size;
        HexLoadResult result;
        std::map<uint32_t, uint8_t> bytes;
    } cases[] = {
        {"no_final_newline.hex", 1024, HEX_LOAD_OK,
         {{0, 0x0C}, {1, 0x94}, {2, 0x34}, {3, 0x00}, {0x10, 1}, {0x11, 2}, {0x12, 3}}},
        {"fits_32k.hex", 0x8000, HEX_LOAD_OK, fits},
        // Records before the oversized one stay.
        {"past_32k.hex", 0x8000, HEX_LOAD_TOO_LARGE, {{0x10, 0xAA}}},
        {"segment_and_linear.hex", 0x40000, HEX_LOAD_OK, {{0x10010, 0x5A}, {0x10011, 0xA5}, {0x20004, 0x77}}},
        {"segment_and_linear.hex", 0x10011, HEX_LOAD_TOO_LARGE, {}},
        {"mixed.hex", 256, HEX_LOAD_OK, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0x20, 9}, {0x21, 8}, {0x22, 9}}},
        {"no_end_record.hex", 256, HEX_LOAD_CORRUPT, {{0, 0x11}, {1, 0x22}}},
        {"short_line.hex", 256, HEX_LOAD_CORRUPT, {{0, 1}}},
        {"bad_checksum.hex", 256, HEX_LOAD_CORRUPT, {{0, 0x42}}},
        {"bad_length.hex", 256, HEX_LOAD_CORRUPT, {{0, 0x42}, {0x10, 5}}},
        {"bad_character.hex", 256, HEX_LOAD_CORRUPT, {}},
        {"no_colon.hex", 256, HEX_LOAD_CORRUPT, {{0, 1}}},
        {"empty_line.hex", 256, HEX_LOAD_CORRUPT, {{0, 1}}},
        {"does_not_exist.hex", 256, HEX_LOAD_NOT_FOUND, {}},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        std::vector<uint8_t> image(c.size);
        EXPECT_EQ(Load(c.file, image), c.result) << c.file;
        ExpectImage(image, c.bytes, c.file);
    }
}

TEST(LoadHexFile, CorruptLinesAreLoggedWithTheirLineNumber)
{
    const struct
    {
        const char* file;
        const char* text;
    } cases[] = {
        {"bad_checksum.hex", "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 2)"},
        {"bad_length.hex", "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 3)"},
        {"bad_character.hex", "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 1)"},
        {"short_line.hex", "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 2)"},
        {"no_end_record.hex", "Abnormal End of HEX File. In Func DUZAvidFrm::LoadHexFile()"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        std::vector<uint8_t> image(256);
        Load(c.file, image);
        ASSERT_EQ(log.records.size(), 1u) << c.file;
        EXPECT_EQ(log.records[0].level, wxLOG_Error);
        EXPECT_EQ(log.records[0].text, c.text);
        EXPECT_EQ(log.records[0].module, "DUZAvidFrm");
        EXPECT_EQ(log.records[0].function, "LoadHexFile");
    }
}

TEST(LoadHexFile, MissingFileIsNotLogged)
{
    LogCapture log;
    std::vector<uint8_t> image(16);
    EXPECT_EQ(Load("does_not_exist.hex", image), HEX_LOAD_NOT_FOUND);
    EXPECT_TRUE(log.records.empty());
}

TEST(LoadHexFile, FolderIsNotFound)
{
    std::vector<uint8_t> image(16, 0);
    EXPECT_EQ(LoadHexFile(testenv::MakeTempDir("hexdir"), image.data(), 16), HEX_LOAD_NOT_FOUND);
    EXPECT_EQ(image, std::vector<uint8_t>(16, 0xFF));
}

// Address records carry exactly two data bytes and the end record none: any
// other count would move the following data or hide a damaged file.
TEST(LoadHexFile, AddressAndEndRecordsNeedTheirExactByteCount)
{
    const struct
    {
        const char* text;
        HexLoadResult result;
        const char* badLine;
    } cases[] = {
        {":00000002FE\n:0100100042AD\n:00000001FF\n", HEX_LOAD_CORRUPT, "1"},
        {":0100000208F5\n:0100100042AD\n:00000001FF\n", HEX_LOAD_CORRUPT, "1"},
        {":0100000401FA\n:0100100042AD\n:00000001FF\n", HEX_LOAD_CORRUPT, "1"},
        {":03000004000000F9\n:0100100042AD\n:00000001FF\n", HEX_LOAD_CORRUPT, "1"},
        {":0100100042AD\n:0100000100FE\n", HEX_LOAD_CORRUPT, "2"},
        {":020000040000FA\n:0100100042AD\n:00000001FF\n", HEX_LOAD_OK, ""},
        {":020000021000EC\n:0100100042AD\n:00000001FF\n", HEX_LOAD_OK, ""},
    };
    const std::string path = testenv::MakeTempDir("records") + "/f.hex";
    for (const auto& c : cases)
    {
        testenv::WriteFile(path, c.text);
        LogCapture log;
        std::vector<uint8_t> image(0x20000);
        EXPECT_EQ(LoadHexFile(path, image.data(), static_cast<uint32_t>(image.size())), c.result) << c.text;
        if (c.result == HEX_LOAD_CORRUPT)
        {
            ASSERT_EQ(log.records.size(), 1u) << c.text;
            EXPECT_EQ(log.records[0].text, std::string("Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line ") +
                                               c.badLine + ")");
        }
    }
}

// The longest valid line is 521 characters (255 data bytes) plus CR LF.
TEST(LoadHexFile, LongestRecordLoadsAndALongerLineIsCorrupt)
{
    std::string record = ":FF000000";
    unsigned sum = 0xFF;
    for (int i = 0; i < 255; ++i)
    {
        record += "01";
        sum += 1;
    }
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    record += checksum;
    ASSERT_EQ(record.size(), 521u);

    const std::string path = testenv::MakeTempDir("longline") + "/f.hex";
    std::vector<uint8_t> image(1024);
    testenv::WriteFile(path, record + "\r\n:00000001FF\r\n");
    EXPECT_EQ(LoadHexFile(path, image.data(), 1024), HEX_LOAD_OK);
    EXPECT_EQ(image[254], 1);

    LogCapture log;
    testenv::WriteFile(path, record + "\r \n:00000001FF\r\n");
    EXPECT_EQ(LoadHexFile(path, image.data(), 1024), HEX_LOAD_CORRUPT);
}

// A huge file without line feeds must fail as a bad first line after one
// line's worth of reading, not after reading all of it into memory: the child
// below may use only 64 MB more address space than it has, and the file is
// 1 GiB (sparse, so it takes no disk space).
TEST(LoadHexFileDeathTest, LineWithoutEndFailsWithinBoundedMemory)
{
    testing::FLAGS_gtest_death_test_style = "fast";
    const std::string path = testenv::MakeTempDir("noeol") + "/huge.hex";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, ":", 1), 1);
    ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
    close(fd);

    const auto child = [&path] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (64u << 20);
        const rlimit cap{limit, limit};
        setrlimit(RLIMIT_AS, &cap);
        // The line itself is reported, not an end of file that a failed
        // allocation would look like.
        LogCapture log;
        std::vector<uint8_t> image(1024);
        const bool corrupt = LoadHexFile(path, image.data(), 1024) == HEX_LOAD_CORRUPT;
        std::_Exit(corrupt && log.records.size() == 1 &&
                           log.records[0].text == "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 1)"
                       ? 0
                       : 1);
    };
    EXPECT_EXIT(child(),
        testing::ExitedWithCode(0), "");
}
