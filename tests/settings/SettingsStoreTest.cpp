#include "settings/ConfigStore.h"
#include "settings/Settings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace
{
// A store parsed from text, as the program's file would hold it.
std::unique_ptr<wxFileConfig> StoreFromText(const std::string& text)
{
    wxStringInputStream input(wxString::FromUTF8(text));
    return std::make_unique<wxFileConfig>(input);
}

Settings AllFlipped()
{
    Settings s;
    s.bFastFlashVerification = false;
    s.bFastEEPROMVerification = false;
    s.bVerifyFlashWrite = false;
    s.bVerifyEEPROMWrite = false;
    s.bAutoCloseProgressWindow = true;
    s.bAutoReload = true;
    s.bPowerTarget = true;
    s.Language = 5;
    s.nISPClock = 9;
    return s;
}

void ExpectSame(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.bFastFlashVerification, b.bFastFlashVerification);
    EXPECT_EQ(a.bFastEEPROMVerification, b.bFastEEPROMVerification);
    EXPECT_EQ(a.bVerifyFlashWrite, b.bVerifyFlashWrite);
    EXPECT_EQ(a.bVerifyEEPROMWrite, b.bVerifyEEPROMWrite);
    EXPECT_EQ(a.bAutoCloseProgressWindow, b.bAutoCloseProgressWindow);
    EXPECT_EQ(a.bAutoReload, b.bAutoReload);
    EXPECT_EQ(a.bPowerTarget, b.bPowerTarget);
    EXPECT_EQ(a.Language, b.Language);
    EXPECT_EQ(a.nISPClock, b.nISPClock);
}
}

TEST(SettingsStore, EmptyStoreGivesTheDefaults)
{
    auto store = StoreFromText("");
    Settings loaded = AllFlipped();
    LoadSettings(loaded, *store);

    EXPECT_TRUE(loaded.bFastFlashVerification);
    EXPECT_TRUE(loaded.bFastEEPROMVerification);
    EXPECT_TRUE(loaded.bVerifyFlashWrite);
    EXPECT_TRUE(loaded.bVerifyEEPROMWrite);
    EXPECT_FALSE(loaded.bAutoCloseProgressWindow);
    EXPECT_FALSE(loaded.bAutoReload);
    EXPECT_FALSE(loaded.bPowerTarget);
    EXPECT_EQ(0, loaded.Language);
    EXPECT_EQ(0, loaded.nISPClock) << "no stored clock: automatic";
}

TEST(SettingsStore, StoredNumbersReadAsFlagsAndAreWrittenBackAsOneOrZero)
{
    auto store = StoreFromText("[Settings]\n"
                               "bFastFlashVerification=0\n"
                               "bFastEEPROMVerification=abc\n"
                               "bVerifyFlashWrite=-3\n"
                               "bAutoCloseProgressWindow=7\n"
                               "bAutoReload=1\n"
                               "bPowerTarget=0\n"
                               "Language=4\n");
    Settings loaded;
    LoadSettings(loaded, *store);

    EXPECT_FALSE(loaded.bFastFlashVerification);
    EXPECT_TRUE(loaded.bFastEEPROMVerification) << "an unreadable value gives the default";
    EXPECT_TRUE(loaded.bVerifyFlashWrite);
    EXPECT_TRUE(loaded.bVerifyEEPROMWrite) << "a missing key gives the default";
    EXPECT_TRUE(loaded.bAutoCloseProgressWindow);
    EXPECT_TRUE(loaded.bAutoReload);
    EXPECT_FALSE(loaded.bPowerTarget);
    EXPECT_EQ(4, loaded.Language);

    SaveSettings(loaded, *store);
    const struct
    {
        const char* key;
        long stored;
    } raw[] = {
        {"/Settings/bFastFlashVerification", 0},  {"/Settings/bFastEEPROMVerification", 1},
        {"/Settings/bVerifyFlashWrite", 1},       {"/Settings/bVerifyEEPROMWrite", 1},
        {"/Settings/bAutoCloseProgressWindow", 1}, {"/Settings/bAutoReload", 1},
        {"/Settings/bPowerTarget", 0},            {"/Settings/Language", 4},
    };
    for (const auto& entry : raw)
    {
        wxString text;
        ASSERT_TRUE(store->Read(entry.key, &text)) << entry.key;
        EXPECT_EQ(wxString::Format("%ld", entry.stored), text) << entry.key;
    }
}

TEST(SettingsStore, IspClockRoundTripsAndAnUnknownValueIsAutomatic)
{
    const struct
    {
        const char* stored;
        int loaded;
    } cases[] = {{"1", 1}, {"9", 9}, {"12", 12}, {"0", 0}, {"13", 0}, {"-1", 0}, {"fast", 0}};
    for (const auto& c : cases)
    {
        auto store = StoreFromText(std::string("[Settings]\nISPClock=") + c.stored + "\n");
        Settings loaded;
        LoadSettings(loaded, *store);
        EXPECT_EQ(c.loaded, loaded.nISPClock) << c.stored;
        SaveSettings(loaded, *store);
        EXPECT_EQ(c.loaded, store->ReadLong("/Settings/ISPClock", -99)) << c.stored;
    }
}

TEST(SettingsStore, ProgrammerPortRoundTrips)
{
    for (const char* port : {"", "usb:SIM1", "usb:001:004"})
    {
        auto store = StoreFromText("[Settings]\nISPClock=1\n");
        Settings settings;
        settings.strProgrammerPort = port;
        SaveSettings(settings, *store);
        Settings loaded;
        loaded.strProgrammerPort = "before";
        LoadSettings(loaded, *store);
        EXPECT_EQ(loaded.strProgrammerPort, port);
    }
    Settings fresh;
    LoadSettings(fresh, *StoreFromText(""));
    EXPECT_EQ(fresh.strProgrammerPort, "") << "none stored: the first found";
}

TEST(SettingsStore, LanguageOutsideTheTableIsKeptAsStored)
{
    // The table lookup treats it as English; the record keeps what the user has.
    auto store = StoreFromText("[Settings]\nLanguage=42\n");
    Settings loaded;
    LoadSettings(loaded, *store);
    EXPECT_EQ(42, loaded.Language);
}

TEST(SettingsStore, ProgramStoreKeepsTheRecordBetweenRuns)
{
    // HOME is a temporary folder here: this is the user's file of that home.
    const Settings saved = AllFlipped();
    SaveSettings(saved);

    Settings loaded;
    LoadSettings(loaded);
    ExpectSame(saved, loaded);

    std::ifstream file(testenv::Home() + "/.Vornix AVR");
    ASSERT_TRUE(file.good()) << "the settings went to the user's own file";
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("[Settings]"));
    EXPECT_NE(std::string::npos, text.str().find("bAutoReload=1"));
}

TEST(SettingsStore, LifetimeLoadsTheGlobalRecordAndSavesItAtTheEnd)
{
    SaveSettings(AllFlipped());
    g_Settings = Settings();
    {
        SettingsLifetime lifetime;
        ExpectSame(AllFlipped(), g_Settings);
        g_Settings.Language = 2;
        g_Settings.bPowerTarget = false;
    }
    g_Settings = Settings();

    Settings loaded;
    LoadSettings(loaded);
    EXPECT_EQ(2, loaded.Language);
    EXPECT_FALSE(loaded.bPowerTarget);
    EXPECT_TRUE(loaded.bAutoReload);
}
