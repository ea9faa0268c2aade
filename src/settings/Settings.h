#pragma once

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
