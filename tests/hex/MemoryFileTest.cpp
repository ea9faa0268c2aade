// Choosing a file's format and reading S-records and raw binaries; a file
// of no known format gets one reason and no HEX error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "hex/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "hex/HexTestFiles.h"

using testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

namespace
{
int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

bool AllAre(const Bytes& image, uint8_t value)
{
    return std::all_of(image.begin(), image.end(), [value](uint8_t b) { return b == value; });
}
}

TEST(MemoryFile, ContentChoosesTheFormatBeforeTheExtensionExceptForBinaries)
{
    const std::string dir = testenv::MakeTempDir("formats");
    const struct
    {
        const char* name;
        std::string content;
        FileFormat format;
    } cases[] = {
        {"fw.txt", ":00000001FF\r\n", FileFormat::IntelHex},
        {"fw.elf.txt", std::string("\x7F" "ELF\x01\x01\x01", 7), FileFormat::Elf},
        // Raw bytes begin with anything: the name decides.
        {"fw.bin", std::string("\x7F" "ELF\x01\x01\x01", 7), FileFormat::Binary},
        {"fw.BIN", ":100000000C9434000C9446000C9446000C9446006A\n", FileFormat::Binary},
        {"fw.bin", "S00600004844521B\n", FileFormat::Binary},
        {"fw.hex", "S00600004844521B\n", FileFormat::SRecord},
        {"fw.bin", "\x0C\x94 any bytes", FileFormat::Binary},
        {"fw.HEX", "", FileFormat::IntelHex},
        {"fw.s19", "", FileFormat::SRecord},
        {"fw.elf", "junk", FileFormat::Elf},
        {"fw.txt", "\x0C\x94 any bytes", FileFormat::Unknown},
        {"fw", "PK\x03\x04", FileFormat::Unknown},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir + "/" + c.name;
        testenv::WriteFile(path, c.content);
        EXPECT_EQ(DetectFileFormat(path), c.format) << c.name << " " << c.content;
    }
    // A pipe is judged by its name, not waited on.
    ASSERT_EQ(mkfifo((dir + "/pipe.s19").c_str(), 0644), 0);
    EXPECT_EQ(DetectFileFormat(dir + "/pipe.s19"), FileFormat::SRecord);
}

// The file that once gave "Invalid Hex line" and a second box.
TEST(MemoryFile, UnknownFileGetsOneReasonAndNoHexError)
{
    const std::string path = testenv::MakeTempDir("unknown") + "/firmware.o";
    testenv::WriteFile(path, "\x01\x02 not a program file");
    Bytes image(1024, 0x5A);
    LogCapture log;

    const MemoryFileLoad load = LoadMemoryFile(path, FileMemory::Flash, image.data(), 1024, nullptr);

    EXPECT_EQ(load.result, HEX_LOAD_CORRUPT);
    EXPECT_EQ(load.format, FileFormat::Unknown);
    EXPECT_EQ(load.reason, "firmware.o is not an Intel HEX, ELF or S-record file, nor a binary file named .bin");
    EXPECT_TRUE(log.records.empty());
    EXPECT_TRUE(AllAre(image, 0x5A));
}

TEST(MemoryFile, SRecordsFromSrecCatLoadAsTheirBinary)
{
    if (!testenv::HaveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat (srecord) is not installed";
    const std::string dir = testenv::MakeTempDir("srec_in");
    const Bytes binary = hextest::SparseImage(0x22010, {0x0u, 0x0FF00u, 0x21FF0u}, 0x300, 5);
    testenv::WriteBytes(dir + "/image.bin", binary);
    // Addresses of 24 and 32 bits: the data reaches past 64 KiB.
    for (const char* type : {"-address-length=3", "-address-length=4"})
    {
        const std::string out = dir + "/image.srec";
        ASSERT_EQ(Shell("srec_cat '" + dir + "/image.bin' -binary -unfill 0xFF 4 -o '" + out + "' -motorola " + type),
                  0)
            << type;
        Bytes image(0x40000, 0);
        wxString reason;
        const HexLoadResult result = LoadSRecordFile(out, image.data(), 0x40000, reason);
        ASSERT_EQ(result, HEX_LOAD_OK) << type << ": " << reason;
        Bytes expected = binary;
        expected.resize(0x40000, 0xFF);
        EXPECT_TRUE(image == expected) << type;
    }
}

TEST(MemoryFile, BrokenSRecordsNameTheirLine)
{
    const std::string dir = testenv::MakeTempDir("srec_bad");
    const std::string head = "S00600004844521B\nS1130000000102030405060708090A0B0C0D0E0F74\n";
    const struct
    {
        const char* name;
        std::string text;
        HexLoadResult result;
        const char* reason;
    } cases[] = {
        {"bad checksum", head + "S1130010000102030405060708090A0B0C0D0E0F00\n", HEX_LOAD_CORRUPT, "(line 3)"},
        {"count too long", head + "S1FF0010000102\n", HEX_LOAD_CORRUPT, "(line 3)"},
        {"not a digit", head + "S1130010XX0102030405060708090A0B0C0D0E0F64\n", HEX_LOAD_CORRUPT, "(line 3)"},
        {"past the memory", head + "S214040000000102030405060708090A0B0C0D0E0F6F\n", HEX_LOAD_TOO_LARGE,
         "0x4000F"},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir + "/f.s19";
        testenv::WriteFile(path, c.text);
        Bytes image(0x400, 0x5A);
        const MemoryFileLoad load = LoadMemoryFile(path, FileMemory::Flash, image.data(), 0x400, nullptr);
        EXPECT_EQ(load.result, c.result) << c.name;
        EXPECT_THAT(std::string(load.reason.utf8_str()), HasSubstr(c.reason)) << c.name;
        EXPECT_TRUE(AllAre(image, 0x5A)) << c.name;
    }

    // The sound head alone loads.
    testenv::WriteFile(dir + "/ok.s19", head + "S9030000FC\n");
    Bytes image(0x400, 0);
    const MemoryFileLoad load = LoadMemoryFile(dir + "/ok.s19", FileMemory::Flash, image.data(), 0x400, nullptr);
    ASSERT_EQ(load.result, HEX_LOAD_OK) << load.reason;
    EXPECT_EQ(image[0], 0x00);
    EXPECT_EQ(image[15], 0x0F);
    EXPECT_EQ(image[16], 0xFF);
}

TEST(MemoryFile, BinaryFilesStartAtAddressZero)
{
    const std::string dir = testenv::MakeTempDir("binary");
    const Bytes program = {0x0C, 0x94, 0x34, 0x00, 0xFF, 0xFF, 0x12};
    testenv::WriteBytes(dir + "/fw.bin", program);

    Bytes image(16, 0);
    MemoryFileLoad load = LoadMemoryFile(dir + "/fw.bin", FileMemory::Flash, image.data(), 16, nullptr);
    ASSERT_EQ(load.result, HEX_LOAD_OK);
    EXPECT_EQ(load.format, FileFormat::Binary);
    Bytes expected = program;
    expected.resize(16, 0xFF);
    EXPECT_EQ(image, expected);

    // Longer than the memory: refused whole.
    Bytes small(4, 0x5A);
    load = LoadMemoryFile(dir + "/fw.bin", FileMemory::Flash, small.data(), 4, nullptr);
    EXPECT_EQ(load.result, HEX_LOAD_TOO_LARGE);
    EXPECT_FALSE(load.reason.empty());
    EXPECT_TRUE(AllAre(small, 0x5A));

    // Saved up to the last byte that is not blank.
    Bytes saved(64, 0xFF);
    std::copy(program.begin(), program.end(), saved.begin());
    ASSERT_TRUE(SaveBinaryFile(dir + "/out.bin", saved.data(), 64));
    EXPECT_EQ(testenv::ReadBytes(dir + "/out.bin"), program);
}

namespace
{
// Runs `check` in a child process that obeys file permissions even as root
// (the override capabilities dropped); the child exits 0 when it is true.
template <typename Check> void ExpectInChild(Check check)
{
    testing::FLAGS_gtest_death_test_style = "fast";
    const auto child = [&check] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) == 0)
        {
            const uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
            data[0].effective &= ~overrides;
            data[0].permitted &= ~overrides;
            syscall(SYS_capset, &header, data);
        }
        std::_Exit(check() ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
}

// A file that cannot be read as a program says what it is, rather than "not
// found": a folder, a device or a pipe (not waited on), a file the user may
// not read, one far larger than any chip's program (a sparse 4 GiB ELF file
// is not read into memory). The image is left as it was.
TEST(MemoryFile, WhatCannotBeReadSaysWhatItIs)
{
    const std::string dir = testenv::MakeTempDir("unreadable");
    ASSERT_EQ(mkfifo((dir + "/pipe.hex").c_str(), 0644), 0);
    const std::string sparse = dir + "/huge.elf";
    testenv::WriteFile(sparse, std::string("\x7F" "ELF\x01\x01\x01", 7));
    ASSERT_EQ(truncate(sparse.c_str(), 4LL << 30), 0);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir + "/pipe.hex", "not a regular file (a folder, device, pipe or socket)"},
        {dir, "not a regular file (a folder, device, pipe or socket)"},
        {"/dev/zero", "not a regular file (a folder, device, pipe or socket)"},
        {sparse, "larger than 64 MiB, more than a program for any chip"},
    };
    for (const auto& c : cases)
    {
        Bytes image(1024, 0x5A);
        const MemoryFileLoad load = LoadMemoryFile(c.path, FileMemory::Flash, image.data(), 1024, nullptr);
        EXPECT_EQ(load.reason, c.reason) << c.path;
        EXPECT_NE(load.result, HEX_LOAD_OK) << c.path;
        EXPECT_TRUE(AllAre(image, 0x5A)) << c.path;
    }
    AvrElfImage elf;
    wxString reason;
    EXPECT_FALSE(ReadAvrElf(sparse, elf, reason));
    EXPECT_EQ(reason, "larger than 64 MiB, more than a program for any chip");

    const std::string locked = dir + "/locked.hex";
    testenv::WriteFile(locked, ":00000001FF\n");
    ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
    ExpectInChild([&] {
        Bytes image(16, 0x5A);
        return LoadMemoryFile(locked, FileMemory::Flash, image.data(), 16, nullptr).reason == "Permission denied";
    });

    Bytes image(16, 0);
    const MemoryFileLoad missing = LoadMemoryFile(dir + "/missing.hex", FileMemory::Flash, image.data(), 16, nullptr);
    EXPECT_EQ(missing.result, HEX_LOAD_NOT_FOUND);
    EXPECT_EQ(missing.reason, "") << "a missing file is the caller's \"not found\"";
}
