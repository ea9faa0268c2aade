// A window header among the logic library's flags: this must not build.
#include <wx/window.h>

int CoreHeaderWindow()
{
    return 0;
}
