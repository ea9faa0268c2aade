#include <cstdio>
#include <cstring>

#include <wx/app.h>

#include "app/PICProgApp.h"
#include "misc/FileNames.h"
#include "settings/Settings.h"
#include "VornixVersion.h"

wxIMPLEMENT_APP_NO_MAIN(PICProgFrmApp);

// The library's own entry, with the settings loaded before the application
// starts and written back once it has ended. The configuration store needs
// the library initialised, so this happens inside its lifetime rather than
// in static construction and destruction. A start that fails (a missing or
// altered data file) writes nothing back and ends with status 1.
int main(int argc, char** argv)
{
    // Answered before the windowing library starts, so it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    {
        std::printf("vornix-avr %s\n%s", VORNIX_VERSION, VORNIX_LICENSE_NOTICE);
        return 0;
    }
    if (!wxEntryStart(argc, argv))
        return 1;
    KeepFileNameBytes();
    int result = 1;
    LoadSettings(g_Settings);
    if (wxTheApp->CallOnInit())
    {
        result = wxTheApp->OnRun();
        wxTheApp->OnExit();
        SaveSettings(g_Settings);
    }
    else
    {
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}
