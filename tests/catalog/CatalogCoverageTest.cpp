// The shipped catalogs against the texts marked for translation in src/: a
// text added without its German translation fails here, by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "PoCatalog.h"
#include "support/TestEnv.h"

namespace
{
std::map<std::string, bool> ByMsgid(const std::vector<PoEntry>& entries)
{
    std::map<std::string, bool> out;
    for (const PoEntry& e : entries)
        out[e.msgid] = e.translated;
    return out;
}

class SourceTexts : public testing::Test
{
protected:
    // The template is extracted once, by the same script that maintains the
    // committed one.
    static void SetUpTestSuite()
    {
        const std::string xgettext = VORNIX_XGETTEXT;
        if (xgettext.empty() || access(xgettext.c_str(), X_OK) != 0)
            return;
        const std::string pot = testenv::MakeTempDir("catalog") + "/duzavid.pot";
        const std::string command = "XGETTEXT='" + xgettext + "' '" VORNIX_UPDATE_CATALOGS
                                    "' --template '" + pot + "'";
        s_extracted = std::system(command.c_str()) == 0 && ReadPoFile(pot, s_texts);
        s_available = true;
    }

    void SetUp() override
    {
        if (!s_available)
            GTEST_SKIP() << "xgettext is not installed (package gettext)";
        ASSERT_TRUE(s_extracted) << "scripts/update-catalogs --template failed";
        // Both ways of marking a text must have been seen.
        const auto ids = ByMsgid(s_texts);
        ASSERT_TRUE(ids.count("Recent Files")) << "_() texts missing from the template";
        ASSERT_TRUE(ids.count("Erase All")) << "wxTRANSLATE() texts missing from the template";
    }

    static bool s_available;
    static bool s_extracted;
    static std::vector<PoEntry> s_texts;
};

bool SourceTexts::s_available = false;
bool SourceTexts::s_extracted = false;
std::vector<PoEntry> SourceTexts::s_texts;

TEST_F(SourceTexts, GermanCatalogTranslatesEveryText)
{
    std::vector<PoEntry> german;
    ASSERT_TRUE(ReadPoFile(testenv::DataDir() + "/lang/de_DE/duzavid.po", german));
    const auto translated = ByMsgid(german);

    std::string missing;
    for (const PoEntry& text : s_texts)
    {
        const auto it = translated.find(text.msgid);
        if (it == translated.end() || !it->second)
            missing += "\n  " + Quoted(text.msgid);
    }
    EXPECT_TRUE(missing.empty())
        << "Texts without German translation; run scripts/update-catalogs and translate them in "
           "data/lang/de_DE/duzavid.po:"
        << missing;
}

TEST_F(SourceTexts, CommittedTemplateListsExactlyTheTextsOfTheSource)
{
    std::vector<PoEntry> committed;
    ASSERT_TRUE(ReadPoFile(testenv::DataDir() + "/lang/duzavid.pot", committed));
    std::set<std::string> fresh;
    for (const PoEntry& e : s_texts)
        fresh.insert(e.msgid);
    std::set<std::string> old;
    for (const PoEntry& e : committed)
        old.insert(e.msgid);

    std::string diff;
    for (const std::string& id : fresh)
        if (!old.count(id))
            diff += "\n  new:  " + Quoted(id);
    for (const std::string& id : old)
        if (!fresh.count(id))
            diff += "\n  gone: " + Quoted(id);
    EXPECT_TRUE(diff.empty()) << "data/lang/duzavid.pot is out of date; run scripts/update-catalogs:"
                              << diff;
}

// The comparison above is only as good as the reader: entries that would show
// an English text at run time must not count as translated.
TEST(PoReader, OnlyFilledUnfuzzyEntriesCountAsTranslated)
{
    std::istringstream po(R"(# Header
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: a.cpp
msgid "Done"
msgstr "Fertig"

#, fuzzy, c-format
msgid "Guessed %d"
msgstr "Geraten %d"

msgid "Empty"
msgstr ""

msgid ""
"Two\n"
"lines \"quoted\""
msgstr ""
"Zwei\n"
"Zeilen"
msgid "Back to back"
msgstr "Direkt dahinter"

msgid "One file"
msgid_plural "%d files"
msgstr[0] "Eine Datei"
msgstr[1] ""

#~ msgid "Old"
#~ msgstr "Alt"
)");
    const std::vector<PoEntry> entries = ReadPo(po);

    const std::map<std::string, bool> expected = {
        {"Done", true},  {"Guessed %d", false},         {"Empty", false},
        {"Two\nlines \"quoted\"", true}, {"Back to back", true}, {"One file", false},
    };
    EXPECT_EQ(expected, ByMsgid(entries));
    EXPECT_EQ(expected.size(), entries.size());
}
}
