#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/UartText.h"

namespace
{
wxString Utf8(const char* text)
{
    return wxString::FromUTF8(text);
}

// Feeds the chunks one after the other and joins what came out of each.
std::vector<wxString> Decode(const std::vector<std::string>& chunks)
{
    Utf8StreamDecoder decoder;
    std::vector<wxString> texts;
    for (const std::string& chunk : chunks)
        texts.push_back(decoder.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
    return texts;
}
}

TEST(UartText, SentTextIsSevenBitAsciiEndingAtNul)
{
    EXPECT_EQ(ToSevenBitAscii(Utf8("h\xC3\xA9llo")), "h_llo");
    EXPECT_EQ(ToSevenBitAscii(Utf8("\xE2\x82\xAC 5 \xF0\x9F\x98\x80")), "_ 5 _") << "one '_' per character";
    EXPECT_EQ(ToSevenBitAscii(""), "");
    EXPECT_EQ(ToSevenBitAscii(wxString("ab\0cd", 5)), "ab");
    EXPECT_EQ(ToSevenBitAscii("\x7F~ \t"), "\x7F~ \t");

    EXPECT_STREQ(LineEndingBytes(LineEnding::None), "");
    EXPECT_STREQ(LineEndingBytes(LineEnding::CR), "\r");
    EXPECT_STREQ(LineEndingBytes(LineEnding::LF), "\n");
    EXPECT_STREQ(LineEndingBytes(LineEnding::CRLF), "\r\n");
}

TEST(UartText, ReceivedBytesDecodeAcrossChunks)
{
    const wxString replacement(wxUniChar(0xFFFD));
    const struct
    {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<wxString> texts;
    } cases[] = {
        {"plain", {"abc"}, {"abc"}},
        {"two-byte character split", {"h\xC3", "\xA9!"}, {"h", Utf8("\xC3\xA9!")}},
        {"four-byte character over three chunks", {"\xF0\x9F", "\x98", "\x80x"}, {"", "", Utf8("\xF0\x9F\x98\x80x")}},
        {"lone 0xFF", {"a\xFF" "b"}, {"a" + replacement + "b"}},
        {"stray continuation byte", {"\x80"}, {replacement}},
        {"over-long form", {"\xC0\xAF"}, {replacement + replacement}},
        {"surrogate", {"\xED\xA0\x80"}, {replacement + replacement + replacement}},
        {"cut short by an ASCII byte", {"\xE2\x82" "A"}, {replacement + "A"}},
        {"cut short in the next chunk", {"\xE2\x82", "A"}, {"", replacement + "A"}},
        {"NUL bytes are dropped", {std::string("a\0b\0", 4)}, {"ab"}},
        {"line ends kept", {"1\r\n2\n"}, {"1\r\n2\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.chunks), c.texts) << c.name;
}
