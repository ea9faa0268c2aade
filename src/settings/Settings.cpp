#include "settings/Settings.h"

#include "settings/ConfigStore.h"

#include "programmer/IspClock.h"

#include <wx/confbase.h>
#include <wx/log.h>

Settings g_Settings;

namespace
{
// Each flag with the key it is kept under.
const struct
{
    const char* key;
    bool Settings::*field;
} kFlags[] = {
    {"/Settings/bFastFlashVerification", &Settings::bFastFlashVerification},
    {"/Settings/bFastEEPROMVerification", &Settings::bFastEEPROMVerification},
    {"/Settings/bVerifyFlashWrite", &Settings::bVerifyFlashWrite},
    {"/Settings/bVerifyEEPROMWrite", &Settings::bVerifyEEPROMWrite},
    {"/Settings/bAutoCloseProgressWindow", &Settings::bAutoCloseProgressWindow},
    {"/Settings/bAutoReload", &Settings::bAutoReload},
    {"/Settings/bPowerTarget", &Settings::bPowerTarget},
};

const char* const kLanguageKey = "/Settings/Language";
const char* const kIspClockKey = "/Settings/ISPClock";
const char* const kProgrammerPortKey = "/Settings/ProgrammerPort";
}

void LoadSettings(Settings& settings, wxConfigBase& config)
{
    const Settings defaults;
    for (const auto& flag : kFlags)
        settings.*flag.field = config.ReadLong(flag.key, defaults.*flag.field ? 1 : 0) != 0;
    settings.Language = static_cast<int>(config.ReadLong(kLanguageKey, defaults.Language));
    settings.nISPClock = ValidIspClock(config.ReadLong(kIspClockKey, ISP_CLOCK_AUTOMATIC));
    settings.strProgrammerPort = config.Read(kProgrammerPortKey, wxString()).utf8_string();
}

void SaveSettings(const Settings& settings, wxConfigBase& config)
{
    for (const auto& flag : kFlags)
        config.Write(flag.key, settings.*flag.field);
    config.Write(kLanguageKey, static_cast<long>(settings.Language));
    config.Write(kIspClockKey, static_cast<long>(ValidIspClock(settings.nISPClock)));
    config.Write(kProgrammerPortKey, wxString::FromUTF8(settings.strProgrammerPort));
}

void LoadSettings(Settings& settings)
{
    const auto config = OpenConfigStore();
    LoadSettings(settings, *config);
}

void SaveSettings(const Settings& settings)
{
    // Failures while writing are not reported; the quiet log outlives the
    // store, whose destruction does the writing.
    wxLogNull quiet;
    const auto config = OpenConfigStore();
    SaveSettings(settings, *config);
}

SettingsLifetime::SettingsLifetime() { LoadSettings(g_Settings); }

SettingsLifetime::~SettingsLifetime() { SaveSettings(g_Settings); }
