#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hex/HexRecord.h"
#include "hex/HexWriter.h"
#include "support/LogCapture.h"

TEST(HexToInt, ConvertsUpToFiveDigits)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"1f", 31}, {"FFFF", 65535}, {"12345", 74565}, {"G1", 1}, {"", 0}, {"0g", 0}, {"fFfFf", 0xFFFFF},
    };
    LogCapture log;
    for (const auto& c : cases)
        EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
    EXPECT_TRUE(log.records.empty());
}

TEST(HexToInt, SixCharactersAreLoggedAndGiveZero)
{
    LogCapture log;
    EXPECT_EQ(HexToInt("123456"), 0);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, wxLOG_Error);
    EXPECT_EQ(log.records[0].text, "\n HexToInt() - Invalid string length\n");
    EXPECT_EQ(log.records[0].module, "hexrecord");
    EXPECT_EQ(log.records[0].function, "HexToInt");
}

TEST(ParseRecord, SplitsLinesIntoFields)
{
    const struct
    {
        const char* line;
        int count, address, type;
        std::vector<uint8_t> data;
    } cases[] = {
        {":0300300002337A1E", 3, 0x30, 0, {0x02, 0x33, 0x7A}},
        {":00000001FF", 0, 0, 1, {}},
        {":020000040001F9", 2, 0, 4, {0x00, 0x01}},
        // The checksum is not looked at, nor is a trailing CR.
        {":0300300002337A00\r", 3, 0x30, 0, {0x02, 0x33, 0x7A}},
        {":02abcd00beef00", 2, 0xABCD, 0, {0xBE, 0xEF}},
    };
    for (const auto& c : cases)
    {
        CHexRecord r;
        ASSERT_TRUE(r.ParseRecord(c.line)) << c.line;
        EXPECT_EQ(r.m_nCount, c.count) << c.line;
        EXPECT_EQ(r.m_nAddress, c.address) << c.line;
        EXPECT_EQ(r.m_nType, c.type) << c.line;
        EXPECT_EQ(std::vector<uint8_t>(r.m_Data, r.m_Data + r.m_nCount), c.data) << c.line;
    }
}

TEST(ParseRecord, LineWithoutColonFailsWithLog)
{
    LogCapture log;
    CHexRecord r;
    EXPECT_FALSE(r.ParseRecord("0300300002337A1E"));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Invalid HEX Record : Func - CHexRecord::ParseRecord");
    EXPECT_EQ(log.records[0].module, "hexrecord");
    EXPECT_EQ(log.records[0].function, "ParseRecord");
}

TEST(ParseCheckedRecord, RejectsDamagedLines)
{
    const struct
    {
        const char* line;
        HexLineFault fault;
    } cases[] = {
        {":0300300002337A1E", HexLineFault::None},
        {":0300300002337a1e \t\r\r", HexLineFault::None},
        {":0300300002337A1F", HexLineFault::BadChecksum},
        {":0400300002337A1D", HexLineFault::BadLength},
        {":0200300002337A1E", HexLineFault::BadLength},
        {":0300300002337A1", HexLineFault::BadLength},
        {":00000001", HexLineFault::BadLength},
        {":", HexLineFault::BadLength},
        {":03003000 2337A1E", HexLineFault::BadCharacter},
        {":0300300002337G1E", HexLineFault::BadCharacter},
        {":0300300002337A1E;", HexLineFault::BadCharacter},
        {"0300300002337A1E", HexLineFault::NoColon},
        {"", HexLineFault::NoColon},
    };
    for (const auto& c : cases)
    {
        CHexRecord r;
        EXPECT_EQ(ParseCheckedRecord(c.line, std::strlen(c.line), r), c.fault) << c.line;
    }

    // The longest record (255 bytes) is sound.
    CHexRecord r;
    const std::string line = ":FF000000" + std::string(510, '0') + "01";
    EXPECT_EQ(ParseCheckedRecord(line.data(), line.size(), r), HexLineFault::None);
    EXPECT_EQ(r.m_nCount, 255);
}

namespace
{
std::string Write(const std::vector<uint8_t>& image)
{
    std::string out;
    WriteHexRecords(image.data(), image.size(), out);
    return out;
}
}

TEST(WriteHexRecords, WritesUpperCaseRecordsWithCrLf)
{
    std::vector<uint8_t> image(1024, 0xFF);
    image[0] = 0x0C;
    image[1] = 0x94;
    EXPECT_EQ(Write(image), ":100000000C94FFFFFFFFFFFFFFFFFFFFFFFFFFFF5E\r\n"
                            ":00000001FF\r\n");

    image[0x3F0] = 0xab;
    EXPECT_EQ(Write(image), ":100000000C94FFFFFFFFFFFFFFFFFFFFFFFFFFFF5E\r\n"
                            ":1003F000ABFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61\r\n"
                            ":00000001FF\r\n");
}

TEST(WriteHexRecords, BlankImageIsTheEndRecordAlone)
{
    EXPECT_EQ(Write(std::vector<uint8_t>(4096, 0xFF)), ":00000001FF\r\n");
    EXPECT_EQ(Write({}), ":00000001FF\r\n");
}

TEST(WriteHexRecords, ExtendedLinearAddressBeforeEachNewSegment)
{
    std::vector<uint8_t> image(0x40000, 0xFF);
    image[0x10000] = 0x01;
    image[0x10010] = 0x02;
    image[0x30020] = 0x03;
    EXPECT_EQ(Write(image), ":020000040001F9\r\n"
                            ":1000000001FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE\r\n"
                            ":1000100002FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFED\r\n"
                            ":020000040003F7\r\n"
                            ":1000200003FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDC\r\n"
                            ":00000001FF\r\n");
}

TEST(WriteHexRecords, ShortTailIsAShortRecord)
{
    const std::vector<uint8_t> image = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56};
    EXPECT_EQ(Write(image), ":0300100012345651\r\n:00000001FF\r\n");
}
