#include "settings/LanguageInit.h"
#include "settings/Languages.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(LanguageTable, NineEntriesInOrderWithTheirLocales)
{
    const struct
    {
        int id;
        const char* locale;
        const char* language;
    } expected[] = {
        {wxLANGUAGE_ENGLISH, "en_GB", "English"},     {wxLANGUAGE_UKRAINIAN, "uk_UA", "Ukrainian"},
        {wxLANGUAGE_GERMAN, "de_DE", "German"},       {wxLANGUAGE_SPANISH, "es_ES", "Spanish"},
        {wxLANGUAGE_SLOVAK, "sk_SK", "Slovak"},       {wxLANGUAGE_CZECH, "cs_CZ", "Czech"},
        {wxLANGUAGE_BENGALI, "bn", "Bengali"},        {wxLANGUAGE_PORTUGUESE, "pt_PT", "Portuguese"},
        {wxLANGUAGE_POLISH, "pl_PL", "Polish"},
    };
    ASSERT_EQ(LANGUAGE_COUNT, static_cast<int>(std::size(expected)));

    for (int i = 0; i < LANGUAGE_COUNT; ++i)
    {
        SCOPED_TRACE(i);
        const LanguageEntry& entry = GetLanguage(i);
        EXPECT_EQ(expected[i].id, entry.nId);
        EXPECT_STREQ(expected[i].locale, entry.strLocale);
        // The class library knows the identifier by that locale, with its
        // region ("de_DE") or without one ("bn").
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(entry.nId);
        ASSERT_NE(nullptr, info);
        EXPECT_TRUE(info->CanonicalRef == entry.strLocale || info->CanonicalName == entry.strLocale)
            << info->CanonicalName << " " << info->CanonicalRef;

        const std::string name = entry.strName;
        if (i == 0)
        {
            EXPECT_EQ("English", name);
            continue;
        }
        const std::string credit = std::string(expected[i].language) + " (By Mr. ";
        EXPECT_EQ(0u, name.rfind(credit, 0)) << name;
        EXPECT_GT(name.size(), credit.size() + 1) << "a translator is named";
        EXPECT_EQ(')', name.back());
    }
}

TEST(LanguageTable, IndexOutsideTheTableMeansEnglish)
{
    for (int index : {-1, LANGUAGE_COUNT, 1000})
    {
        EXPECT_EQ(0, ValidLanguageIndex(index)) << index;
        EXPECT_EQ(&GetLanguage(0), &GetLanguage(index)) << index;
    }
    EXPECT_EQ(LANGUAGE_COUNT - 1, ValidLanguageIndex(LANGUAGE_COUNT - 1));
}

namespace
{
// Keeps the log records of one start-up.
class RecordingLog : public wxLog
{
public:
    wxString m_text;
    wxString m_errors; // the records at error level
    wxString m_shown;  // the records the program's log shows in a box (information and above)

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        m_text += message + "\n";
        if (level <= wxLOG_Error)
            m_errors += message + "\n";
        if (level <= wxLOG_Info)
            m_shown += message + "\n";
    }
};

// Makes every system locale unavailable while it lives: the C library looks
// for locales only in LOCPATH, here an empty folder.
class NoSystemLocales
{
public:
    NoSystemLocales()
    {
        const char* old = std::getenv("LOCPATH");
        m_hadOld = old != nullptr;
        m_old = old ? old : "";
        setenv("LOCPATH", testenv::MakeTempDir("no-locales").c_str(), 1);
    }
    ~NoSystemLocales()
    {
        if (m_hadOld)
            setenv("LOCPATH", m_old.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

class LanguageStart : public testing::Test
{
protected:
    LanguageStart() : m_previous(wxLog::SetActiveTarget(&m_log)) {}
    ~LanguageStart() override { wxLog::SetActiveTarget(m_previous); }

    wxString Logged() const { return m_log.m_text; }

    bool Start(int index)
    {
        m_ok = InitLanguage(m_locale, index, &m_id);
        return m_ok;
    }

    RecordingLog m_log;
    wxLog* m_previous;
    wxLocale m_locale;
    int m_id = -1;
    bool m_ok = false;
};

const char* const NOT_SUPPORTED = "This language is not supported by the system.";
}

TEST_F(LanguageStart, GermanCatalogTranslatesFromTheDataFolder)
{
    testenv::ScopedCwd cwd(testenv::DataDir());
    Start(2);

    EXPECT_EQ(wxLANGUAGE_GERMAN, m_id);
    EXPECT_TRUE(m_locale.IsLoaded("duzavid"));
    EXPECT_EQ(wxString::FromUTF8("Chip löschen"), _("Chip Erase"));
    EXPECT_EQ(wxString::FromUTF8("Zuletzt verwendete Dateien"), _("Recent Files"));
    EXPECT_EQ(wxString::FromUTF8("Flash öffnen\tCtrl+O"), _("Open Flash\tCtrl+O"));
    // Texts the catalog does not hold stay as written.
    EXPECT_EQ("Not in any catalog", _("Not in any catalog"));

    // The system may or may not have the German locale; the error is logged
    // exactly when it has not, and the catalog works either way.
    EXPECT_EQ(!m_ok, Logged().Contains(NOT_SUPPORTED)) << Logged();
}

// A missing system locale is worth a box only when the program's catalog
// cannot be used either; with the catalog the window is in the language, and
// the missing locale is one debug line.
TEST_F(LanguageStart, MissingLocaleIsAnErrorOnlyWithoutTheCatalog)
{
    // A lang folder that holds the German catalog only.
    const std::string dir = testenv::MakeTempDir("german-catalog");
    std::filesystem::create_directories(dir + "/lang/de_DE");
    std::filesystem::copy_file(testenv::DataDir() + "/lang/de_DE/duzavid.mo", dir + "/lang/de_DE/duzavid.mo");
    testenv::ScopedCwd cwd(dir);
    NoSystemLocales noLocales;
    const struct
    {
        int index;
        bool catalog;
    } cases[] = {{2, true}, {8, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        m_log.m_text.clear();
        m_log.m_errors.clear();
        m_log.m_shown.clear();
        {
            wxLocale locale;
            int id = -1;
            EXPECT_FALSE(InitLanguage(locale, c.index, &id)) << "the locale is not there";
            EXPECT_EQ(c.catalog, locale.IsLoaded("duzavid"));
        }
        EXPECT_EQ(wxString(NOT_SUPPORTED) + "\n", m_log.m_text);
        EXPECT_EQ(c.catalog ? wxString() : wxString(NOT_SUPPORTED) + "\n", m_log.m_errors);
        // With the catalog the window is translated: no box at all.
        EXPECT_EQ(c.catalog ? wxString() : wxString(NOT_SUPPORTED) + "\n", m_log.m_shown);
    }
}

TEST_F(LanguageStart, OtherWorkingFolderFindsNoCatalog)
{
    testenv::ScopedCwd cwd(testenv::MakeTempDir("elsewhere"));
    Start(2);

    EXPECT_FALSE(m_locale.IsLoaded("duzavid"));
    EXPECT_EQ("Chip", _("Chip"));
}

TEST_F(LanguageStart, EnglishNeedsNoSystemLocale)
{
    testenv::ScopedCwd cwd(testenv::DataDir());
    for (int index : {0, 42, -1})
    {
        SCOPED_TRACE(index);
        wxLocale locale;
        int id = -1;
        InitLanguage(locale, index, &id);
        EXPECT_EQ(wxLANGUAGE_ENGLISH, id);
        EXPECT_EQ("Recent Files", _("Recent Files"));
    }
    EXPECT_EQ("", Logged()) << "no error box for English";
}

TEST_F(LanguageStart, LanguageWithoutCatalogStaysEnglish)
{
    // A lang folder that holds the German catalog only.
    const std::string dir = testenv::MakeTempDir("german-only");
    std::filesystem::create_directories(dir + "/lang/de_DE");
    std::filesystem::copy_file(testenv::DataDir() + "/lang/de_DE/duzavid.mo",
                               dir + "/lang/de_DE/duzavid.mo");
    testenv::ScopedCwd cwd(dir);
    Start(8);

    EXPECT_EQ(wxLANGUAGE_POLISH, m_id);
    EXPECT_FALSE(m_locale.IsLoaded("duzavid"));
    EXPECT_EQ("Recent Files", _("Recent Files"));
    EXPECT_EQ(!m_ok, Logged().Contains(NOT_SUPPORTED)) << Logged();
}
