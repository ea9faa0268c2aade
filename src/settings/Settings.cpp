#include "settings/Settings.h"

#include "settings/ConfigStore.h"

#include <wx/confbase.h>
#include <wx/log.h>

Settings g_Settings;

namespace
{
bool ReadFlag(wxConfigBase& config, const wxString& key, bool fallback)
{
    return config.ReadLong(key, fallback ? 1 : 0) != 0;
}
}

void LoadSettings(Settings& settings, wxConfigBase& config)
{
    const Settings defaults;
    settings.bFastFlashVerification =
        ReadFlag(config, "/Settings/bFastFlashVerification", defaults.bFastFlashVerification);
    settings.bFastEEPROMVerification =
        ReadFlag(config, "/Settings/bFastEEPROMVerification", defaults.bFastEEPROMVerification);
    settings.bVerifyFlashWrite =
        ReadFlag(config, "/Settings/bVerifyFlashWrite", defaults.bVerifyFlashWrite);
    settings.bVerifyEEPROMWrite =
        ReadFlag(config, "/Settings/bVerifyEEPROMWrite", defaults.bVerifyEEPROMWrite);
    settings.bAutoCloseProgressWindow =
        ReadFlag(config, "/Settings/bAutoCloseProgressWindow", defaults.bAutoCloseProgressWindow);
    settings.bAutoReload = ReadFlag(config, "/Settings/bAutoReload", defaults.bAutoReload);
    settings.bPowerTarget = ReadFlag(config, "/Settings/bPowerTarget", defaults.bPowerTarget);
    settings.Language = static_cast<int>(config.ReadLong("/Settings/Language", defaults.Language));
}

void SaveSettings(const Settings& settings, wxConfigBase& config)
{
    config.Write("/Settings/bFastFlashVerification", settings.bFastFlashVerification);
    config.Write("/Settings/bFastEEPROMVerification", settings.bFastEEPROMVerification);
    config.Write("/Settings/bVerifyFlashWrite", settings.bVerifyFlashWrite);
    config.Write("/Settings/bVerifyEEPROMWrite", settings.bVerifyEEPROMWrite);
    config.Write("/Settings/bAutoCloseProgressWindow", settings.bAutoCloseProgressWindow);
    config.Write("/Settings/bAutoReload", settings.bAutoReload);
    config.Write("/Settings/bPowerTarget", settings.bPowerTarget);
    config.Write("/Settings/Language", static_cast<long>(settings.Language));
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
