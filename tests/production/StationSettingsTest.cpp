// The production window's remembered settings and the masking of a store's
// password wherever the window shows it.
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "production/StationSettings.h"
#include "settings/ConfigStore.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

TEST(StationSettings, SavedSettingsAreReadBackAndMissingOnesKeepTheirDefaults)
{
    wxFileConfig config{wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0};
    StationSettings defaults;
    defaults.serial.format = "u32le";
    defaults.serial.start = "1";
    StationSettings read = defaults;
    LoadStationSettings(config, read);
    EXPECT_EQ(read.serial.format, "u32le");
    EXPECT_EQ(read.serial.start, "1");
    EXPECT_TRUE(read.store.empty());

    StationSettings saved;
    saved.serial.enabled = true;
    saved.serial.inEEPROM = false;
    saved.serial.address = "0x7F00";
    saved.serial.format = "ascii:SN%06u";
    saved.serial.start = "1000";
    saved.serial.step = "2";
    saved.store = "postgresql://ann:s3cret@db.line/production";
    saved.station = "bench 2";
    saved.operatorName = "Ann";
    saved.lot = "L-17";
    SaveStationSettings(config, saved);
    read = defaults;
    LoadStationSettings(config, read);
    EXPECT_TRUE(read.serial.enabled);
    EXPECT_FALSE(read.serial.inEEPROM);
    EXPECT_EQ(read.serial.address, "0x7F00");
    EXPECT_EQ(read.serial.format, "ascii:SN%06u");
    EXPECT_EQ(read.serial.start, "1000");
    EXPECT_EQ(read.serial.step, "2");
    EXPECT_EQ(read.store, saved.store);
    EXPECT_EQ(read.station, "bench 2");
    EXPECT_EQ(read.operatorName, "Ann");
    EXPECT_EQ(read.lot, "L-17");
    // Emptied fields stay empty, not back at a default.
    saved.lot.clear();
    SaveStationSettings(config, saved);
    read.lot = "default";
    LoadStationSettings(config, read);
    EXPECT_TRUE(read.lot.empty());
}

TEST(StationSettings, TheUserFileThatHoldsTheStoreIsReadableByTheUserAlone)
{
    // Made earlier by the program's other settings, readable by all.
    const std::string file(wxFileConfig::GetLocalFileName("Vornix AVR").fn_str());
    testenv::WriteFile(file, "[Other]\nSetting=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    StationSettings settings;
    settings.store = "host=db password=s3cret";
    SaveStationSettings(*OpenConfigStore(), settings);
    struct stat status{};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u);
    const std::string text = testenv::ReadFile(file);
    EXPECT_NE(text.find("Setting=1"), std::string::npos) << text;
    EXPECT_NE(text.find("s3cret"), std::string::npos) << "kept as typed: " << text;
    std::remove(file.c_str());
}

TEST(StationSettings, PasswordsAreMaskedInEveryFormOfConnectionString)
{
    const struct
    {
        const char* connection;
        const char* masked;
    } cases[] = {
        {"postgresql://ann:s3cret@db.line:5432/production", "postgresql://ann:****@db.line:5432/production"},
        {"postgres://ann:p%40ss@db/production", "postgres://ann:****@db/production"},
        {"postgresql://ann@db/production", "postgresql://ann@db/production"},
        {"postgresql:///production?host=/tmp/pg", "postgresql:///production?host=/tmp/pg"},
        {"postgresql://db/production?user=ann&password=s3cret&sslmode=require",
         "postgresql://db/production?user=ann&password=****&sslmode=require"},
        {"host=db dbname=production password=s3cret user=ann", "host=db dbname=production password=**** user=ann"},
        {"host=db password='two words' user=ann", "host=db password=**** user=ann"},
        {"host=db dbname=production", "host=db dbname=production"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskConnectionPassword(c.connection), c.masked) << c.connection;
}

TEST(StationSettings, AStoreErrorNeverShowsThePassword)
{
    const std::string connection = "postgresql://ann:s3cret@db/production";
    EXPECT_EQ(HidePasswordIn("cannot connect to postgresql://ann:s3cret@db/production: s3cret refused", connection),
              "cannot connect to postgresql://ann:****@db/production: **** refused");
    EXPECT_EQ(HidePasswordIn("no route to host", "host=db"), "no route to host");
    EXPECT_EQ(StoreErrorText("production store: refused", "host=db password=s3cret"),
              "host=db password=****: production store: refused");
    EXPECT_EQ(StoreErrorText("production store: refused", ""), "production store: refused");
}

TEST(StationSettings, TheStoreFieldShowsTheStoredStringMaskedAndAnEditReplacesIt)
{
    const wxString stored = "postgresql://ann:s3cret@db/production";
    EXPECT_EQ(StoreFromField("postgresql://ann:****@db/production", stored), stored);
    EXPECT_EQ(StoreFromField("postgresql://ann:****@db2/production", stored), "postgresql://ann:****@db2/production");
    EXPECT_EQ(StoreFromField("", stored), "");
    EXPECT_EQ(StoreFromField("host=db", ""), "host=db");
}
