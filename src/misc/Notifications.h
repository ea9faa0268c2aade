#pragma once

#include <wx/string.h>

// What shows a short message in the notification popup. The application
// object is one; windows reach it through wxTheApp without knowing the
// application's own class.
class Notifications
{
public:
    virtual ~Notifications() = default;
    virtual void ShowNotification(const wxString& text) = 0;
};
