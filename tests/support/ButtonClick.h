#pragma once

#include <wx/button.h>

namespace testenv
{
// Sends the button's click event as a user's click would, without needing
// the window to be shown or focused.
inline void ClickButton(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}
}
