// The HEX reader and writer against tools written by others: srec_cat must
// read what we write and we must read what it writes; real firmware built
// with avr-gcc must load as the bytes of its binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "hex/HexTestFiles.h"
#include "support/Shell.h"
#include "support/TestEnv.h"

namespace
{
int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

using testenv::HaveTool;
using testenv::ReadBytes;
using testenv::WriteBytes;

// Loads a file into an image of `size` bytes and expects `bytes` at its
// start and 0xFF after them.
void ExpectLoadsAs(const std::string& path, uint32_t size, const std::vector<uint8_t>& bytes)
{
    ASSERT_LE(bytes.size(), size);
    std::vector<uint8_t> image(size, 0);
    ASSERT_EQ(LoadHexFile(path, image.data(), size), HEX_LOAD_OK) << path;
    std::vector<uint8_t> expected = bytes;
    expected.resize(size, 0xFF);
    EXPECT_TRUE(image == expected) << path << " does not load as its binary";
}

// Data in three 64 KiB segments with blank stretches between them.
std::vector<uint8_t> SampleImage()
{
    return hextest::SparseImage(0x22010, {0x0u, 0x0FF00u, 0x18007u, 0x21FF0u}, 0x700, 11);
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}
}

TEST(HexPeers, SrecCatReadsWhatWeWrite)
{
    if (!HaveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat is not installed";
    const std::string dir = testenv::MakeTempDir("srec_read");
    const std::vector<uint8_t> image = SampleImage();
    ASSERT_TRUE(SaveHexFile(dir + "/ours.hex", image.data(), static_cast<uint32_t>(image.size())));

    ASSERT_EQ(Shell("srec_cat " + Quote(dir + "/ours.hex") + " -intel -fill 0xFF 0 " +
                  std::to_string(image.size()) + " -o " + Quote(dir + "/back.bin") + " -binary"),
              0);
    EXPECT_TRUE(ReadBytes(dir + "/back.bin") == image);
}

TEST(HexPeers, WeReadWhatSrecCatWrites)
{
    if (!HaveTool("srec_cat"))
        GTEST_SKIP() << "srec_cat is not installed";
    const std::string dir = testenv::MakeTempDir("srec_write");
    const std::vector<uint8_t> image = SampleImage();
    WriteBytes(dir + "/image.bin", image);

    const struct
    {
        const char* name;
        const char* options;
        bool lowerCase;
    } cases[] = {
        {"obs16", "-obs=16", false},
        {"obs32", "-obs=32", false},
        {"obs255", "-Output_Block_Size=255", false},
        {"segmented", "-address-length=3", false},
        {"start_address", "-execution-start-address=0x1234", false},
        {"gaps", "-obs=32", false},
        {"lower", "-obs=32", true},
    };
    for (const auto& c : cases)
    {
        const std::string out = dir + "/" + c.name + ".hex";
        std::string input = Quote(dir + "/image.bin") + " -binary";
        if (std::string(c.name) == "gaps")
            input += " -unfill 0xFF 4";
        ASSERT_EQ(Shell("srec_cat " + input + " -o " + Quote(out) + " -intel " + c.options), 0) << c.name;
        if (c.lowerCase)
        {
            ASSERT_EQ(Shell("tr A-F a-f < " + Quote(out) + " > " + Quote(out + ".tmp") + " && mv " +
                            Quote(out + ".tmp") + " " + Quote(out)),
                      0);
        }
        ExpectLoadsAs(out, 0x40000, image);
    }
}

TEST(HexPeers, CheckedInFirmwareLoadsAsItsBinary)
{
    const std::string dir = testenv::TestDir() + "/fixtures/hex/";
    ExpectLoadsAs(dir + "blink.hex", 0x8000, ReadBytes(dir + "blink.bin"));
}

TEST(HexPeers, FirmwareBuiltWithAvrGccLoadsAsItsBinary)
{
    if (!HaveTool("avr-gcc") || !HaveTool("avr-objcopy"))
        GTEST_SKIP() << "avr-gcc is not installed";
    const std::string dir = testenv::MakeTempDir("avrgcc");
    const std::string source = testenv::TestDir() + "/fixtures/hex/blink.c";
    ASSERT_EQ(Shell("avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL -Os -o " + Quote(dir + "/blink.elf") + " " +
                  Quote(source)),
              0);
    ASSERT_EQ(Shell("avr-objcopy -O ihex -R .eeprom " + Quote(dir + "/blink.elf") + " " + Quote(dir + "/blink.hex")),
              0);
    ASSERT_EQ(Shell("avr-objcopy -O binary -R .eeprom " + Quote(dir + "/blink.elf") + " " +
                  Quote(dir + "/blink.bin")),
              0);
    const std::vector<uint8_t> binary = ReadBytes(dir + "/blink.bin");
    ASSERT_GT(binary.size(), 100u);
    ExpectLoadsAs(dir + "/blink.hex", 0x8000, binary);

    // A 200 KiB image for an ATmega2560: objcopy reaches past 64 KiB with
    // extended segment address records.
    std::vector<uint8_t> large(200 * 1024);
    std::mt19937 random(3);
    for (auto& b : large)
        b = static_cast<uint8_t>(random());
    WriteBytes(dir + "/large.bin", large);
    ASSERT_EQ(Shell("avr-objcopy -I binary -O ihex " + Quote(dir + "/large.bin") + " " + Quote(dir + "/large.hex")),
              0);
    ExpectLoadsAs(dir + "/large.hex", 0x40000, large);
}
