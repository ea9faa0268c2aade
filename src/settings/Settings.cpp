#include "settings/Settings.h"

Settings g_Settings;
