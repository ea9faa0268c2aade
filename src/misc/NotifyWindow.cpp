#include "misc/NotifyWindow.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

// clang-format off
wxBEGIN_EVENT_TABLE(NotifyWindow, wxFrame)
    EVT_TIMER(ID_TIMER, NotifyWindow::OnTimer)
    EVT_LEFT_DOWN(NotifyWindow::OnLeftDown)
    EVT_PAINT(NotifyWindow::OnPaint)
    EVT_CLOSE(NotifyWindow::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

NotifyWindow::NotifyWindow(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style), m_Timer(this, ID_TIMER)
{
    SetSize(320, 64);
    SetBackgroundColour(wxColour(190, 190, 255));
    {
        // The box below says what went wrong; the image handler's own
        // record would only repeat it.
        wxLogNull quiet;
        m_Icon.LoadFile("./Images/icons/notify.png", wxBITMAP_TYPE_PNG);
    }
    if (!m_Icon.IsOk())
        wxMessageBox(_("Cannot load sound image file {notify.png}"), _("Error !"),
                     wxOK | wxICON_ERROR | wxCENTRE, this);
    SetTransparent(NotifyFade::kFullAlpha);
    Move(NotifyWindowPosition(wxGetDisplaySize(), GetSize()));
}

void NotifyWindow::ShowMessage(const wxString& text)
{
    m_strMessage = text;
    SetTransparent(NotifyFade::kFullAlpha);
    m_Fade.Start();
    m_Timer.StartOnce(NotifyFade::kDisplayMs);
    Refresh(true);
    // A notice must not take the keyboard away from the main window.
    ShowWithoutActivating();
}

void NotifyWindow::OnTimer(wxTimerEvent&)
{
    const NotifyFade::Step step = m_Fade.Next();
    if (step.startStepping)
        m_Timer.Start(NotifyFade::kStepMs, wxTIMER_CONTINUOUS);
    if (step.hide)
    {
        m_Timer.Stop();
        Hide();
    }
    SetTransparent(step.opacity);
}

void NotifyWindow::OnLeftDown(wxMouseEvent&)
{
    if (auto* main = dynamic_cast<wxTopLevelWindow*>(GetParent()))
    {
        if (main->IsIconized())
            main->Iconize(false);
        if (!main->IsActive())
            main->RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
    Hide();
}

void NotifyWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const int middle = GetClientSize().y / 2;
    int iconWidth = 0;
    if (m_Icon.IsOk())
    {
        iconWidth = m_Icon.GetWidth();
        dc.DrawBitmap(m_Icon, 5, middle - m_Icon.GetHeight() / 2, true);
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxColour(64, 128, 255));
    dc.DrawText(m_strMessage, iconWidth + 10, middle - dc.GetCharHeight() / 2);
}

void NotifyWindow::OnClose(wxCloseEvent&)
{
    if (m_Timer.IsRunning())
        m_Timer.Stop();
    Destroy();
}
