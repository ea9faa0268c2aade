#include "app/PICProgApp.h"

#include "settings/Settings.h"

// Loads the settings before the application starts and writes them back at
// process shutdown, after the main window has gone.
static SettingsLifetime s_settingsLifetime;

wxIMPLEMENT_APP(PICProgFrmApp);
