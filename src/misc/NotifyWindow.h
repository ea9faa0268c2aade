#pragma once

#include <wx/frame.h>
#include <wx/bitmap.h>
#include <wx/timer.h>

#include "misc/NotifyFade.h"

// A small borderless popup in the bottom-right corner of the screen that
// shows a one-line message with an icon for three seconds, then fades out.
// Built hidden; clicking it brings the main window (its parent) forward.
class NotifyWindow : public wxFrame
{
public:
    NotifyWindow(wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);

    // Shows `text` at full opacity; a message still on the screen is
    // replaced and its three seconds start again.
    void ShowMessage(const wxString& text);

    const wxString& GetMessage() const { return m_strMessage; }
    const NotifyFade& GetFade() const { return m_Fade; }
    const wxTimer& GetTimer() const { return m_Timer; }

    enum
    {
        ID_TIMER = 1001,
    };

private:
    void OnTimer(wxTimerEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);

    wxTimer m_Timer;
    wxBitmap m_Icon;
    wxString m_strMessage;
    NotifyFade m_Fade;

    wxDECLARE_EVENT_TABLE();
};
