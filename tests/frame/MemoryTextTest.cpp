#include <gtest/gtest.h>

#include "frame/MemoryText.h"

namespace
{
TEST(MemoryText, FlashWordPrintsTheOddByteFirst)
{
    const uint8_t bytes[] = {0x0C, 0x94};
    EXPECT_EQ(FlashWordText(bytes), "940C");
}

TEST(MemoryText, RowTextMapsHighBytesThroughTheCodePageAndBack)
{
    const uint8_t bytes[8] = {'A', 'b', ' ', 0x80, 0xE9, 0xFF, 0x7E, 0x30};
    const wxString text = EEPROMRowText(bytes);
    ASSERT_EQ(text.length(), 8u);
    EXPECT_EQ(text[3], wxUniChar(0x20AC));  // euro sign
    EXPECT_EQ(text[4], wxUniChar(0xE9));
    EXPECT_EQ(text[5], wxUniChar(0xFF));

    uint8_t back[8] = {};
    ASSERT_TRUE(EEPROMTextToBytes(text, back));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i], bytes[i]) << i;
}

// Control characters are drawn as dots; everything else as it is.
TEST(MemoryText, ShownTextMakesControlCharactersVisible)
{
    const uint8_t bytes[8] = {0x00, 'A', 0x0A, 0x1F, 0x7F, ' ', 0x80, 0x7E};
    const wxString shown = EEPROMTextShown(EEPROMRowText(bytes));
    ASSERT_EQ(shown.length(), 8u);
    const wxUniChar expected[8] = {'.', 'A', '.', '.', '.', ' ', 0x20AC, '~'};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(shown[i], expected[i]) << i;
}

TEST(MemoryText, TextMustHaveExactlyEightCharacters)
{
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(EEPROMTextToBytes("ABC", bytes));
    EXPECT_FALSE(EEPROMTextToBytes("ABCDEFGHI", bytes));
    EXPECT_EQ(bytes[0], 1);
    ASSERT_TRUE(EEPROMTextToBytes("ABCDEFGH", bytes));
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[7], 0x48);
    // Outside the code page: a question mark.
    ASSERT_TRUE(EEPROMTextToBytes(wxString::FromUTF8("\xe2\x82\xac\xce\xa9") + "abcdef", bytes));
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], '?');
}

TEST(MemoryText, ByteCellAcceptsHexUpTo255)
{
    struct Case
    {
        const char* text;
        bool valid;
        uint8_t value;
    };
    const Case cases[] = {
        {"a", true, 0x0A},   {"FF", true, 0xFF},  {" 0x1f", true, 0x1F}, {"+7", true, 7},
        {"100", false, 0},   {"-1", false, 0},    {"", false, 0},        {"xy", false, 0},
        {"1 ", false, 0},    {"--", false, 0},
    };
    for (const Case& c : cases)
    {
        uint8_t value = 0x55;
        EXPECT_EQ(ParseEEPROMByte(c.text, &value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 0x55) << c.text;
    }
}
}
