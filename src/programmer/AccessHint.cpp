#include "programmer/AccessHint.h"

#include <wx/intl.h>

wxString ProgrammerAccessHint()
{
    // Short enough for one line of the progress log.
    return _("Plugged in? See the udev rule in Help > Installing Hardware.");
}
