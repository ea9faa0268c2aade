// The shipped catalogs against the texts marked for translation in src/: a
// text added without its translations fails here, by name and language.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/log.h>

#include "PoCatalog.h"
#include "settings/LanguageInit.h"
#include "settings/Languages.h"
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

// A language of the table that is not the program's own, and its catalog:
// the folder is the one the program's start-up looks in.
struct Catalog
{
    int index;
    std::string language;
    std::string po;
};

std::vector<Catalog> TranslatedLanguages()
{
    std::vector<Catalog> out;
    for (int i = 1; i < LANGUAGE_COUNT; ++i)
    {
        const LanguageEntry& entry = GetLanguage(i);
        std::string name = entry.strName;
        name = name.substr(0, name.find(" ("));
        out.push_back({i, name, testenv::DataDir() + "/lang/" + entry.strLocale + "/duzavid.po"});
    }
    return out;
}

// Runs a command and returns its exit status, with its output in *output.
int RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output->append(buffer, n);
    return pclose(pipe);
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
        ASSERT_TRUE(ids.count("Reset pin becomes an I/O pin; ISP stops working"))
            << "fuse bit descriptions of data/Data/fuselayout.xml missing from the template";
        ASSERT_TRUE(ids.count("External Low Frequency Crystal (32.768 kHz)") && ids.count("Load capacitors")
                    && ids.count("Oscillator swings full rail-to-rail (CKOPT = 0)"))
            << "clock names and options of data/Data/clocksystems.xml missing from the template";
    }

    static bool s_available;
    static bool s_extracted;
    static std::vector<PoEntry> s_texts;
};

bool SourceTexts::s_available = false;
bool SourceTexts::s_extracted = false;
std::vector<PoEntry> SourceTexts::s_texts;

TEST_F(SourceTexts, EveryLanguageTranslatesEveryText)
{
    std::string missing;
    for (const Catalog& catalog : TranslatedLanguages())
    {
        std::vector<PoEntry> entries;
        if (!ReadPoFile(catalog.po, entries))
        {
            missing += "\n  " + catalog.language + ": no catalog " + catalog.po;
            continue;
        }
        const auto translated = ByMsgid(entries);
        for (const PoEntry& text : s_texts)
        {
            const auto it = translated.find(text.msgid);
            if (it == translated.end() || !it->second)
                missing += "\n  " + catalog.language + ": " + Quoted(text.msgid);
        }
    }
    EXPECT_TRUE(missing.empty())
        << "Texts without translation; run scripts/update-catalogs and translate them in "
           "data/lang/<locale>/duzavid.po:"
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

TEST(Catalogs, PassMsgfmtCheck)
{
    for (const Catalog& catalog : TranslatedLanguages())
    {
        std::string output;
        const int status =
            RunCommand("'" VORNIX_MSGFMT "' --check -o /dev/null '" + catalog.po + "'", &output);
        // Warnings count too: they leave the status at 0.
        EXPECT_TRUE(status == 0 && output.empty())
            << catalog.language << " (status " << status << "):\n" << output;
    }
}

// What the build compiled is what the program reads: each language's start-up
// finds its catalog by the table's locale and gets every text of the .po back,
// so a stale or missing .mo, or a folder the lookup does not find, fails.
TEST(Catalogs, BuiltCatalogTranslatesLikeItsSource)
{
    testenv::ScopedCwd cwd(testenv::DataDir());
    for (const Catalog& catalog : TranslatedLanguages())
    {
        SCOPED_TRACE(catalog.language);
        std::vector<PoEntry> entries;
        ASSERT_TRUE(ReadPoFile(catalog.po, entries));

        wxLocale locale;
        int id = 0;
        {
            // The system may lack the locale; the catalog loads anyway.
            wxLogNull quiet;
            InitLanguage(locale, catalog.index, &id);
        }
        ASSERT_TRUE(locale.IsLoaded("duzavid"));

        std::string wrong;
        size_t checked = 0;
        for (const PoEntry& e : entries)
        {
            if (!e.translated)
                continue;
            ++checked;
            const wxString shown = wxGetTranslation(wxString::FromUTF8(e.msgid));
            if (shown != wxString::FromUTF8(e.msgstr))
                wrong += "\n  " + Quoted(e.msgid) + " shows " + Quoted(shown.utf8_string());
        }
        EXPECT_GT(checked, 0u);
        EXPECT_TRUE(wrong.empty()) << wrong;
    }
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

    std::map<std::string, std::string> texts;
    for (const PoEntry& e : entries)
        texts[e.msgid] = e.msgstr;
    EXPECT_EQ("Zwei\nZeilen", texts["Two\nlines \"quoted\""]);
    EXPECT_EQ("Direkt dahinter", texts["Back to back"]);
    EXPECT_EQ("Eine Datei", texts["One file"]);
}
}
