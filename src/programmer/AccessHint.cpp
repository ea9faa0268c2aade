#include "programmer/AccessHint.h"

#include <wx/intl.h>

wxString ProgrammerAccessHint()
{
    return _("If it is plugged in, this user may lack the permission to open it: "
             "see Help > Installing Hardware (udev rule).");
}
