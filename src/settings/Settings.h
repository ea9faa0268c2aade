#pragma once

#include <string>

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
    // ISP clock of the programmer: 0 automatic, 1 (500 Hz) to 12 (1.5 MHz).
    int nISPClock = 0;
    // The USBasp to use when several are attached: "" the first found,
    // else a port text ("usb:SERIAL" or "usb:BUS:DEV").
    std::string strProgrammerPort;
};

extern Settings g_Settings;

// Reads the keys under "/Settings"; a missing or unreadable key gives
// its default. A flag is true when its stored number is not zero.
void LoadSettings(Settings& settings, wxConfigBase& config);

// Writes the keys: flags as 1 or 0, the language index and the ISP clock as
// numbers, the programmer's port as text.
// Write failures are not reported.
void SaveSettings(const Settings& settings, wxConfigBase& config);

// The same through the program's own store (OpenConfigStore), opened for
// this one load or save only.
void LoadSettings(Settings& settings);
void SaveSettings(const Settings& settings);

// Loads g_Settings when constructed and saves it when destroyed. The program
// holds one for the life of its application object, inside the class
// library's lifetime (after wxEntryStart, before wxEntryCleanup), so the
// settings are read before OnInit and written after the main loop and OnExit:
//     SettingsLifetime settings;   // in main(), around OnInit/OnRun/OnExit
// It must not be a static object: the store needs the library initialised
// (wxStandardPaths asks the application's traits), which is not yet the case
// during static construction and no longer during static destruction. The
// library never loads the record by itself, so programs linking it (tests,
// the console front end) decide when the store is touched.
class SettingsLifetime
{
public:
    SettingsLifetime();
    ~SettingsLifetime();
    SettingsLifetime(const SettingsLifetime&) = delete;
    SettingsLifetime& operator=(const SettingsLifetime&) = delete;
};
