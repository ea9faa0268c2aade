#pragma once

class wxConfigBase;

// The user's settings: one process-wide record, read from the configuration
// store before start-up and written back at shutdown.
struct Settings
{
    bool bFastFlashVerification = true;
    bool bFastEEPROMVerification = true;
    bool bVerifyFlashWrite = true;
    bool bVerifyEEPROMWrite = true;
    bool bAutoCloseProgressWindow = false;
    bool bAutoReload = false;
    bool bPowerTarget = false;
    int Language = 0;
};

extern Settings g_Settings;

// Reads the eight keys under "/Settings"; a missing or unreadable key gives
// its default. A flag is true when its stored number is not zero.
void LoadSettings(Settings& settings, wxConfigBase& config);

// Writes the eight keys: flags as 1 or 0, the language index as a number.
// Write failures are not reported.
void SaveSettings(const Settings& settings, wxConfigBase& config);

// The same through the program's own store (OpenConfigStore), opened for
// this one load or save only.
void LoadSettings(Settings& settings);
void SaveSettings(const Settings& settings);

// Loads g_Settings when constructed and saves it when destroyed. The
// application's source file holds one as a static object, so the settings
// are read before start-up and written at an orderly process shutdown:
//     static SettingsLifetime s_settingsLifetime;
// The library does not do this itself, so that programs linking it (tests,
// the console front end) decide when the store is touched.
class SettingsLifetime
{
public:
    SettingsLifetime();
    ~SettingsLifetime();
    SettingsLifetime(const SettingsLifetime&) = delete;
    SettingsLifetime& operator=(const SettingsLifetime&) = delete;
};
