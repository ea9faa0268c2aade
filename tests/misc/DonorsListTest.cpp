// The donors list: decoding the server's UTF-16 text, the saved copy in the
// cache folder, and where the server is.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "misc/DonorsList.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using testenv::Utf16le;

namespace
{
TEST(DonorsList, DecodesPiecesOf80BytesAsUtf16le)
{
    // 100 bytes: a full piece of 40 characters and a last one of 10.
    std::u16string fifty;
    for (int i = 0; i < 49; ++i)
        fifty += static_cast<char16_t>('A' + i % 26);
    fifty += u'\n';
    const std::optional<wxString> list = DecodeDonorsList(Utf16le(fifty));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->length(), 50u);
    EXPECT_EQ(list->Left(3), "ABC");

    const struct
    {
        const char* name;
        std::string body;
        std::optional<wxString> text;
    } cases[] = {
        {"names and line ends", Utf16le(u"Ana\r\nBo\tC\nDi\rEd"), wxString("Ana\nBo\tC\nDi\nEd")},
        {"byte-order mark dropped", Utf16le(u"\uFEFFJo\n"), wxString("Jo\n")},
        {"odd byte at the end cut", Utf16le(u"Jo\n") + "x", wxString("Jo\n")},
        {"surrogate pair", Utf16le(u"\U0001F600!\n"), wxString::FromUTF8("\xF0\x9F\x98\x80!\n")},
        {"non-Latin names", Utf16le(u"Łukasz\nŽofia"), wxString::FromUTF8("Łukasz\nŽofia")},
        {"empty", "", std::nullopt},
        {"one byte", "x", std::nullopt},
        {"only a byte-order mark", Utf16le(u"\uFEFF"), std::nullopt},
        {"lone high surrogate", Utf16le(u"Jo") + std::string("\x3D\xD8", 2), std::nullopt},
        {"lone low surrogate", std::string("\x00\xDC", 2) + Utf16le(u"Jo"), std::nullopt},
        {"NUL", Utf16le(std::u16string(u"Jo\0o", 4)), std::nullopt},
        {"control character", Utf16le(u"Jo\x1B[0m"), std::nullopt},
        {"8-bit text", "Ana\nBo\n", std::nullopt},
        {"a page", "<!DOCTYPE html>\n<html><body>Moved</body></html>\n", std::nullopt},
        {"one name, no line end", Utf16le(u"Ana"), std::nullopt},
        {"a page without line ends", "<!DOCTYPE html><html><body>Moved</body></html>", std::nullopt},
        {"right-to-left override", Utf16le(u"Ana\u202Eevil\r\n"), std::nullopt},
        {"left-to-right isolate", Utf16le(u"Ana\u2066x\u2069\r\n"), std::nullopt},
        {"C1 control", Utf16le(u"Ana\u0085\r\n"), std::nullopt},
        {"non-character U+FDD0", Utf16le(u"Ana\uFDD0\r\n"), std::nullopt},
        {"non-character U+FFFF", Utf16le(u"Ana\uFFFF\r\n"), std::nullopt},
        {"non-character U+1FFFE", Utf16le(u"Ana\U0001FFFE\r\n"), std::nullopt},
        {"marks and Arabic names pass", Utf16le(u"\u0639\u0644\u064A\u200F\r\nAna\r\n"),
         wxString::FromUTF8("\u0639\u0644\u064A\u200F\nAna\n")},
    };
    for (const auto& c : cases)
    {
        const std::optional<wxString> decoded = DecodeDonorsList(c.body);
        EXPECT_EQ(decoded.has_value(), c.text.has_value()) << c.name;
        if (decoded && c.text)
        {
            EXPECT_EQ(*decoded, *c.text) << c.name;
        }
    }
}

TEST(DonorsList, SavedCopyLivesInTheCacheFolderAndIsReplacedWhole)
{
    const std::string cache = testenv::MakeTempDir("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(DonorsCachePath(), wxString(cache + "/vornix-avr/donons.txt"));
    EXPECT_FALSE(LoadDonorsCache());

    const wxString names = wxString::FromUTF8("Ana\nŁukasz\n");
    ASSERT_TRUE(SaveDonorsCache(names));
    ASSERT_TRUE(LoadDonorsCache());
    EXPECT_EQ(*LoadDonorsCache(), names);
    ASSERT_TRUE(SaveDonorsCache("Bo\n"));
    EXPECT_EQ(*LoadDonorsCache(), "Bo\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache + "/vornix-avr"), fs::directory_iterator()), 1);

    // A folder that cannot be written keeps the old copy.
    fs::permissions(cache + "/vornix-avr", fs::perms::owner_read | fs::perms::owner_exec);
    if (access((cache + "/vornix-avr").c_str(), W_OK) != 0)
    {
        EXPECT_FALSE(SaveDonorsCache("Cy\n"));
        EXPECT_EQ(*LoadDonorsCache(), "Bo\n");
    }
    fs::permissions(cache + "/vornix-avr", fs::perms::owner_all);

    // A copy that is not UTF-8 counts as none.
    std::ofstream(cache + "/vornix-avr/donons.txt", std::ios::binary) << "\xff\xfe\x41";
    EXPECT_FALSE(LoadDonorsCache());

    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(DonorsCachePath(), wxString(testenv::Home() + "/.cache/vornix-avr/donons.txt"));
    setenv("XDG_CACHE_HOME", (testenv::Home() + "/.cache").c_str(), 1);
}

TEST(DonorsList, ServerIsTheMakersUnlessTheEnvironmentSaysOtherwise)
{
    const struct
    {
        const char* value;
        std::string host;
        int port;
    } cases[] = {
        {nullptr, "www.halvane.example", 80}, {"127.0.0.1:8123", "127.0.0.1", 8123},
        {"localhost", "www.halvane.example", 80}, {"host:0", "www.halvane.example", 80},
        {"host:99999", "www.halvane.example", 80}, {"host:80x", "www.halvane.example", 80},
        {":80", "www.halvane.example", 80},
    };
    for (const auto& c : cases)
    {
        if (c.value)
            setenv("VORNIX_DONORS_SERVER", c.value, 1);
        else
            unsetenv("VORNIX_DONORS_SERVER");
        const DonorsServer server = DonorsServerAddress();
        EXPECT_EQ(server.host, c.host) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(server.port, c.port) << (c.value ? c.value : "(unset)");
    }
    testenv::BlockDonorsServer();
}
}
