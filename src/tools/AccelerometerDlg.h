#pragma once

#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/timer.h>

#include "programmer/DUZAvid.h"
#include "tools/AccelHistory.h"

class wxStaticText;
class AccelPlot;

// Live readings of an MPU6050 wired to the programmer: raw value and tilt
// angle of each axis every 100 ms, and a plot of the last ten seconds. Has
// its own connection to the programmer, closed by the destructor.
class AccelerometerDlg : public wxDialog
{
public:
    AccelerometerDlg(wxWindow* parent, wxWindowID id = -1, const wxString& title = _("Caption"),
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);
    ~AccelerometerDlg() override;

    wxStaticText* WxStaticText1 = nullptr;
    wxStaticText* WxStaticText2 = nullptr;
    wxStaticText* WxStaticText3 = nullptr;
    wxStaticText* WxStaticText4 = nullptr;
    wxStaticText* WxStaticText5 = nullptr;
    wxStaticText* WxStaticText6 = nullptr;
    AccelPlot* WxPlot = nullptr;
    wxTimer* WxTimer1 = nullptr;

    const AccelHistory& History() const { return m_history; }

    enum
    {
        ID_WXSTATICTEXT1 = 1004,
        ID_WXSTATICTEXT2 = 1005,
        ID_WXSTATICTEXT3 = 1006,
        ID_WXSTATICTEXT4 = 1007,
        ID_WXSTATICTEXT5 = 1008,
        ID_WXSTATICTEXT6 = 1009,
        ID_WXTIMER1 = 1010,
        ID_WXPLOT = 1011,
    };

private:
    void CreateGUIControls();
    void StartReadings();
    void ShowError(const wxString& message);

    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);

    DUZAvid m_Prog;
    AccelHistory m_history;
    bool m_bStarted = false; // the MPU6050 answered its start request

    wxDECLARE_EVENT_TABLE();
};
