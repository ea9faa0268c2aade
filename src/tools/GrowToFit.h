#pragma once

#include <wx/window.h>

// Keeps a control's given size unless its text needs more under the
// platform's fonts; the sizers then respect the grown size.
inline void GrowToFit(wxWindow* control)
{
    const wxSize given = control->GetSize();
    const wxSize best = control->GetBestSize();
    control->SetMinSize(wxSize(wxMax(given.x, best.x), wxMax(given.y, best.y)));
}
