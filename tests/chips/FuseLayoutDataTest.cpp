// The shipped fuse layouts against avr-libc's device headers (bit names and
// positions, found through avr-gcc for each chip's -mmcu name) and against
// the vendor's factory defaults in tests/fixtures/fuses/avr-fuse-facts.json.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Fuse/ChipFuseLayouts.h"
#include "chips/ChipDatabase.h"
#include "support/LogCapture.h"
#include "support/MiniJson.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
using Defaults = std::map<std::string, std::vector<std::optional<int>>>; // low, high, ext

// The vendor's factory defaults, from the same facts file the clock data
// comes from.
Defaults ReadDefaults()
{
    Defaults defaults;
    const testjson::Value facts =
        testjson::Parse(testenv::ReadFile(testenv::TestDir() + "/fixtures/fuses/avr-fuse-facts.json"));
    for (const auto& [chip, fact] : facts.members)
    {
        const testjson::Value* bytes = fact.Find("fuse_defaults");
        for (const char* key : {"low", "high", "ext"})
        {
            const testjson::Value* value = bytes ? bytes->Find(key) : nullptr;
            defaults[chip].push_back(value ? std::optional<int>(std::stoi(value->text, nullptr, 16))
                                           : std::nullopt);
        }
    }
    return defaults;
}

// Bit names of one fuse byte by position; empty: not in the header.
using HeaderByte = std::map<int, std::string>;

// A combined SUT_CKSELn bit is CKSEL0..3, then SUT0 and SUT1.
std::string BitName(const std::string& header)
{
    static const std::regex combined("SUT_CKSEL([0-9])");
    std::smatch m;
    if (!std::regex_match(header, m, combined))
        return header;
    const int n = std::stoi(m[1]);
    return n < 4 ? "CKSEL" + std::to_string(n) : "SUT" + std::to_string(n - 4);
}

// The header's fuse bytes in header order (low first). A byte ends at its
// xFUSE_DEFAULT line, or where a position comes again (one header has no
// default lines).
std::optional<std::vector<HeaderByte>> HeaderFuseBytes(const std::string& mcu)
{
    const std::string command = "avr-gcc -mmcu=" + mcu + " -E -dD -include avr/io.h -x c /dev/null 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    static const std::regex bit(R"(#define FUSE_(\w+) (\(unsigned char\))?~_BV\(([0-7])\)\s*)");
    static const std::regex end(R"(#define [LHE]FUSE_DEFAULT .*\s*)");
    std::vector<HeaderByte> bytes;
    HeaderByte current;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, pipe))
    {
        const std::string line = buffer;
        std::smatch m;
        if (std::regex_match(line, m, bit))
        {
            const int position = std::stoi(m[3]);
            if (current.count(position))
            {
                bytes.push_back(current);
                current.clear();
            }
            current[position] = BitName(m[1]);
        }
        else if (std::regex_match(line, end))
        {
            bytes.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        bytes.push_back(current);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return bytes;
}

std::string Hex(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

class ShippedFuseLayouts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_chips = new CAVRChipArray;
        EXPECT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", *s_chips));
    }
    static void TearDownTestSuite()
    {
        delete s_chips;
        s_chips = nullptr;
    }
    static wxString LayoutFile() { return testenv::DataDir() + "/Data/fuselayout.xml"; }

    static CAVRChipArray* s_chips;
};

CAVRChipArray* ShippedFuseLayouts::s_chips = nullptr;

// Every byte a chip has gets a layout with eight named, described bits and
// the vendor's factory default; a byte it lacks has id 0.
TEST_F(ShippedFuseLayouts, EveryChipByteHasAFullLayoutWithTheFactoryDefault)
{
    const Defaults defaults = ReadDefaults();
    ASSERT_EQ(defaults.size(), s_chips->GetCount()) << "the facts file lists other chips";
    for (size_t i = 0; i < s_chips->GetCount(); ++i)
    {
        const CAVRChip& chip = (*s_chips)[i];
        const std::string name = chip.m_strName.ToStdString();
        const auto known = defaults.find(name);
        if (known == defaults.end() || known->second.size() != kFuseByteCount)
        {
            ADD_FAILURE() << name << ": no factory defaults";
            continue;
        }
        LogCapture log;
        const ChipFuseLayouts layouts(chip, LayoutFile());
        EXPECT_TRUE(log.records.empty()) << name << ": " << log.records.front().text;
        const int32_t ids[] = {chip.m_nLowFuseLayout, chip.m_nHighFuseLayout, chip.m_nExtFuseLayout};
        const bool present[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse};
        for (FuseByte byte : kFuseBytes)
        {
            const int b = static_cast<int>(byte);
            const std::string where = name + " " + FuseByteWord(byte) + " fuse";
            const std::optional<int> factory = known->second[b];
            EXPECT_EQ(present[b], factory.has_value()) << where << ": presence differs from the defaults file";
            const CFuseLayout* layout = layouts.Layout(byte);
            if (!present[b])
            {
                EXPECT_EQ(ids[b], 0) << where << ": a byte the chip lacks has a layout id";
                continue;
            }
            if (!layout)
            {
                ADD_FAILURE() << where << ": no layout (id " << ids[b] << ")";
                continue;
            }
            if (factory)
            {
                EXPECT_EQ(Hex(layout->DefaultByte()), Hex(*factory)) << where << ": factory default";
            }
            for (int p = 0; p < 8; ++p)
            {
                EXPECT_NE(layout->BitName(p), "NO NAME") << where << " bit " << p;
                EXPECT_NE(layout->BitDetails(p), "NO Details Available") << where << " bit " << p;
                EXPECT_FALSE(layout->BitDetails(p).empty() || layout->BitDetails(p).Contains("\n"))
                    << where << " bit " << p << ": one line of description";
                if (layout->IsUnimplemented(p))
                {
                    EXPECT_TRUE(layout->BitDefault(p)) << where << " bit " << p << ": unimplemented bits are 1";
                }
            }
        }
    }
}

TEST_F(ShippedFuseLayouts, AgreeWithAvrLibcBitNamesAndPositions)
{
    if (std::system("avr-gcc --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "avr-gcc is not installed; it finds avr-libc's device headers";

    for (size_t i = 0; i < s_chips->GetCount(); ++i)
    {
        const CAVRChip& chip = (*s_chips)[i];
        const std::string name = chip.m_strName.ToStdString();
        const auto header = HeaderFuseBytes(chip.m_strName.Lower().ToStdString());
        if (!header)
        {
            ADD_FAILURE() << name << ": avr-gcc does not know the chip";
            continue;
        }
        const ChipFuseLayouts layouts(chip, LayoutFile());
        const bool present[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse};
        const size_t count = present[0] + present[1] + present[2];
        EXPECT_EQ(header->size(), count) << name << ": the header has another number of fuse bytes";
        for (FuseByte byte : kFuseBytes)
        {
            const int b = static_cast<int>(byte);
            const CFuseLayout* layout = layouts.Layout(byte);
            if (!present[b] || !layout || static_cast<size_t>(b) >= header->size())
                continue;
            HeaderByte bits = (*header)[b];
            // Bits the header leaves out that the datasheet and avrdude's
            // write mask give the chip (FuseBitSourcesTest finds such gaps).
            if (byte == FuseByte::Ext && name == "ATmega169A")
                bits[0] = "RSTDISBL";
            if (byte == FuseByte::Ext && name.rfind("AT90CAN", 0) == 0)
                bits[0] = "TA0SEL";
            for (int p = 0; p < 8; ++p)
            {
                const auto it = bits.find(p);
                const std::string expected = it == bits.end() ? kUnimplementedBit : it->second;
                EXPECT_EQ(layout->BitName(p).ToStdString(), expected)
                    << name << " " << FuseByteWord(byte) << " fuse bit " << p;
            }
        }
    }
}
}
