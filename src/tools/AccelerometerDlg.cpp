#include "tools/AccelerometerDlg.h"

#include <chrono>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "settings/Settings.h"
#include "tools/AccelPlot.h"
#include "tools/Tilt.h"
#include "tools/ToolTexts.h"

// clang-format off
wxBEGIN_EVENT_TABLE(AccelerometerDlg, wxDialog)
    EVT_CLOSE(AccelerometerDlg::OnClose)
    EVT_TIMER(ID_WXTIMER1, AccelerometerDlg::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
constexpr int kReadingMs = 100;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

AccelerometerDlg::AccelerometerDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    CreateGUIControls();
    // Escape closes the window like its close box.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });
    StartReadings();
}

AccelerometerDlg::~AccelerometerDlg()
{
    // The timer is not a child window: it would outlive the dialog and
    // deliver its ticks to a deleted owner.
    delete WxTimer1;
    m_Prog.Close();
}

void AccelerometerDlg::CreateGUIControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxGridSizer(0, 2, 0, 0);
    wxStaticText** labels[] = {&WxStaticText1, &WxStaticText2, &WxStaticText3,
                               &WxStaticText4, &WxStaticText5, &WxStaticText6};
    const wxString names[] = {_("Acceleration X:"), _("Acceleration Y:"), _("Acceleration Z:")};
    for (int row = 0; row < 3; ++row)
    {
        *labels[2 * row] = new wxStaticText(this, ID_WXSTATICTEXT1 + 2 * row, names[row]);
        // The value keeps one width, wide enough for any reading, so the
        // rows do not move while it changes.
        auto* value = new wxStaticText(this, ID_WXSTATICTEXT2 + 2 * row, "0", wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        value->SetMinSize(value->GetTextExtent(AxisText(-62) + "  ") + wxSize(0, 2));
        *labels[2 * row + 1] = value;
        grid->Add(*labels[2 * row], 0, wxALL | wxALIGN_CENTER, 5);
        grid->Add(value, 0, wxALL | wxALIGN_CENTER, 5);
    }
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL);

    WxPlot = new AccelPlot(this, ID_WXPLOT, m_history, wxSize(360, 180));
    WxPlot->SetToolTip(_("Readings of the last ten seconds; 64 is 1 g upwards, -62 is 1 g downwards"));
    top->Add(WxPlot, 1, wxALL | wxEXPAND, 5);

    WxTimer1 = new wxTimer(this, ID_WXTIMER1);

    SetTitle(_("Accelerometer Data Viewer"));
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    CentreOnScreen();
}

void AccelerometerDlg::ShowError(const wxString& message)
{
    wxMessageBox(message, _("Error !"), wxOK | wxICON_ERROR | wxCENTRE, IsShown() ? this : GetParent());
}

void AccelerometerDlg::StartReadings()
{
    WxTimer1->Start(kReadingMs);
    m_Prog.SetPort(g_Settings.strProgrammerPort);
    if (!m_Prog.Open())
    {
        ShowError(NoUSBaspMessage());
        return;
    }
    if (m_Prog.MPU6050Start() != ExtensionResult::Ok)
    {
        ShowError(MpuUnsupportedMessage());
        return;
    }
    m_bStarted = true;
}

void AccelerometerDlg::OnClose(wxCloseEvent&)
{
    WxTimer1->Stop();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void AccelerometerDlg::OnTimer(wxTimerEvent&)
{
    // A tick already on its way when the readings stopped.
    if (!WxTimer1->IsRunning())
        return;
    ExtensionResult result;
    {
        // One message below says what happened; the driver's record would
        // be a second box.
        wxLogNull quiet;
        result = m_Prog.MPU6050TakeReadings();
    }
    if (result != ExtensionResult::Ok)
    {
        // Stopped for good. Without a start there is nothing new to say.
        WxTimer1->Stop();
        if (m_bStarted)
            ShowError(result == ExtensionResult::Unsupported ? MpuUnsupportedMessage() : MpuLostMessage());
        return;
    }
    const int values[] = {m_Prog.GetAccelX(), m_Prog.GetAccelY(), m_Prog.GetAccelZ()};
    wxStaticText* texts[] = {WxStaticText2, WxStaticText4, WxStaticText6};
    for (int axis = 0; axis < 3; ++axis)
        texts[axis]->SetLabel(AxisText(values[axis]));
    m_history.Add(Seconds(), values[0], values[1], values[2]);
    WxPlot->Refresh();
}
