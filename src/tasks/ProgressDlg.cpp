#include "tasks/ProgressDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include "misc/Resources.h"
#include "misc/WebAddresses.h"
#include "settings/Settings.h"
#include "tasks/ProgressText.h"
#include "tasks/TaskEngine.h"

namespace
{
// The task starts this soon after the window is shown.
constexpr int TASK_TIMER_PERIOD = 20;
constexpr int ELAPSED_TIMER_PERIOD = 1000;
// The task's calls reach the window and the gauge is redrawn at most this
// often (about 30 times a second).
constexpr int PUMP_TIMER_PERIOD = 33;
constexpr long GAUGE_INTERVAL_MS = PUMP_TIMER_PERIOD;
constexpr int ICON_SIZE = 16;
// The list's own margins around a cell's text.
constexpr int LOG_TEXT_PADDING = 16;
// Item data of the log rows: a line's first row, or a row that goes on the
// one above after a blank or inside a word.
constexpr wxUIntPtr LOG_FIRST_ROW = 0;
constexpr wxUIntPtr LOG_ROW_AFTER_BLANK = 1;
constexpr wxUIntPtr LOG_ROW_IN_WORD = 2;

// Log icons in image-list order (the LogKind values) with their mask colours.
struct LogIcon
{
    const char* resource;
    wxColour mask;
};
const LogIcon LOG_ICONS[] = {
    {"IDB_ERROR", wxColour(255, 0, 255)},
    {"IDB_SUCCESS", wxColour(255, 0, 255)},
    {"IDB_WARNING", wxColour(0, 0, 0)},
    {"IDB_MESSAGE", wxColour(255, 0, 255)},
};
}

wxBEGIN_EVENT_TABLE(ProgressDlg, wxDialog)
    EVT_INIT_DIALOG(ProgressDlg::ProgressDlgInitDialog)
    EVT_TIMER(ID_WXTIMER1, ProgressDlg::WxTimer1Timer)
    EVT_TIMER(ID_WXTIMERTIME, ProgressDlg::WxTimerTimeTimer)
    EVT_TIMER(ID_WXTIMERPUMP, ProgressDlg::WxTimerPumpTimer)
    EVT_BUTTON(ID_SKIP, ProgressDlg::SkipClick)
    EVT_BUTTON(ID_WXBUTTONABORT, ProgressDlg::WxButtonAbortClick)
    EVT_BUTTON(ID_WXBUTTONCLOSE, ProgressDlg::WxButtonCloseClick)
    EVT_CHECKBOX(ID_WXCHECKAUTOCLOSE, ProgressDlg::WxCheckAutoCloseClick)
    EVT_CLOSE(ProgressDlg::OnClose)
    EVT_CHAR_HOOK(ProgressDlg::OnCharHook)
wxEND_EVENT_TABLE()

ProgressDlg::ProgressDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style),
      WxTimer1(this, ID_WXTIMER1),
      WxTimerTime(this, ID_WXTIMERTIME),
      WxTimerPump(this, ID_WXTIMERPUMP)
{
    CreateGUIControls();
}

ProgressDlg::~ProgressDlg()
{
    WxTimer1.Stop();
    WxTimerTime.Stop();
    WxTimerPump.Stop();
    // Only when the window is destroyed during a run (the program ends): the
    // task stops at its next check and its calls go nowhere.
    if (m_TaskThread.joinable())
    {
        m_bAbort = true;
        m_TaskHost.Detach();
        m_TaskThread.join();
    }
}

void ProgressDlg::CreateGUIControls()
{
    wxBoxSizer* mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(mainSizer);

    WxMainListCtrl = new wxListCtrl(this, ID_WXMAINLISTCTRL, wxDefaultPosition, wxSize(577, 281),
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER);
    WxMainListCtrl->SetToolTip(_("Task Progress."));
    WxMainListCtrl->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, 20);
    // 75 pixels hold the time in the classic 8-point font; a larger system
    // font gets the width its text needs.
    const int timeWidth = std::max(75, WxMainListCtrl->GetTextExtent("00:00:00 PM").GetWidth() + 16);
    WxMainListCtrl->InsertColumn(1, _("Time"), wxLIST_FORMAT_LEFT, timeWidth);
    WxMainListCtrl->InsertColumn(2, _("Task"), wxLIST_FORMAT_LEFT, 480);
    mainSizer->Add(WxMainListCtrl, 1, wxEXPAND | wxALL, 5);

    WxStaticTask = new wxStaticText(this, ID_WXSTATICTASK, _("Idle ..."));
    mainSizer->Add(WxStaticTask, 0, wxALL, 10);

    wxBoxSizer* timeRow = new wxBoxSizer(wxHORIZONTAL);
    WxStaticText1 = new wxStaticText(this, ID_WXSTATICTEXT1, _("Progress"));
    timeRow->Add(WxStaticText1, 1, wxALL, 5);
    WxStaticTime = new wxStaticText(this, ID_WXSTATICTIME, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxALIGN_RIGHT);
    WxStaticTime->SetLabelText(_("Time Elapsed: 00 MIN 00 SEC"));
    timeRow->Add(WxStaticTime, 0, wxALL, 5);
    mainSizer->Add(timeRow, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* gaugeRow = new wxBoxSizer(wxHORIZONTAL);
    WxGauge1 = new wxGauge(this, ID_WXGAUGE1, 100, wxDefaultPosition, wxSize(537, 25), wxGA_HORIZONTAL);
    WxGauge1->SetValue(0);
    gaugeRow->Add(WxGauge1, 1, wxEXPAND | wxALL, 5);
    WxStaticPercent = new wxStaticText(this, ID_WXSTATICPERCENT, "00%", wxDefaultPosition,
                                       wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    gaugeRow->Add(WxStaticPercent, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    mainSizer->Add(gaugeRow, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* autoCloseRow = new wxBoxSizer(wxHORIZONTAL);
    WxCheckAutoClose = new wxCheckBox(this, ID_WXCHECKAUTOCLOSE, _("Auto close"), wxDefaultPosition,
                                      wxSize(97, 17));
    WxCheckAutoClose->SetToolTip(_("Automatically closes this window after successful operation."));
    autoCloseRow->Add(WxCheckAutoClose, 0, wxALL, 5);
    mainSizer->Add(autoCloseRow, 0, wxALL, 5);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    WxHyperLinkCtrl1 = new wxHyperlinkCtrl(this, ID_WXHYPERLINKCTRL1, kMakerHomePage, kMakerHomePage,
                                           wxDefaultPosition, wxSize(217, 17),
                                           wxHL_CONTEXTMENU | wxNO_BORDER | wxHL_ALIGN_LEFT);
    WxHyperLinkCtrl1->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, true,
                                     "MS Sans Serif"));
    buttonRow->Add(WxHyperLinkCtrl1, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    Skip = new wxButton(this, ID_SKIP, _("Skip"), wxDefaultPosition, wxSize(115, 25));
    Skip->Disable();
    buttonRow->Add(Skip, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    WxButtonAbort = new wxButton(this, ID_WXBUTTONABORT, _("Abort"), wxDefaultPosition, wxSize(113, 25));
    buttonRow->Add(WxButtonAbort, 0, wxALL, 5);
    WxButtonClose = new wxButton(this, ID_WXBUTTONCLOSE, _("Close"), wxDefaultPosition, wxSize(113, 25));
    WxButtonClose->Disable();
    buttonRow->Add(WxButtonClose, 0, wxALL, 5);
    mainSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 5);

    SetTitle(wxString(_("Progress - Vornix AVR - ")) + kMakerHomePage);
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    CentreOnScreen();

    WxTimer1.Start(TASK_TIMER_PERIOD);
    WxTimerTime.Start(ELAPSED_TIMER_PERIOD);
}

void ProgressDlg::ProgressDlgInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    if (m_pImageList)
        return;
    m_pImageList = new wxImageList(ICON_SIZE, ICON_SIZE, true);
    WxHyperLinkCtrl1->SetURL(kMakerHomePage);
    for (const LogIcon& icon : LOG_ICONS)
    {
        wxBitmap bitmap = LoadResourceBitmap(icon.resource);
        if (!bitmap.IsOk())
        {
            wxLogger(wxLOG_Error, __FILE__, __LINE__, "ProgressDlgInitDialog", "ProgressDlg")
                .Log("%s", _("Can't Load Bitmap"));
            // An empty picture keeps the image indexes of the other kinds.
            wxImage blank(ICON_SIZE, ICON_SIZE);
            blank.SetMaskColour(icon.mask.Red(), icon.mask.Green(), icon.mask.Blue());
            blank.SetRGB(wxRect(0, 0, ICON_SIZE, ICON_SIZE), icon.mask.Red(), icon.mask.Green(),
                         icon.mask.Blue());
            bitmap = wxBitmap(blank);
        }
        m_pImageList->Add(bitmap, icon.mask);
    }
    WxMainListCtrl->AssignImageList(m_pImageList, wxIMAGE_LIST_SMALL);
    WxCheckAutoClose->SetValue(g_Settings.bAutoCloseProgressWindow);
}

void ProgressDlg::WxTimer1Timer(wxTimerEvent&)
{
    // The command may still be asking the user something (its message box
    // runs the event loop) before it shows this window; the task starts
    // with a tick after the window is shown, never under a hidden one.
    if (!IsShown() || m_TaskThread.joinable() || m_bTaskDone)
        return;
    // The engine stops this timer too, but its call arrives a little later.
    WxTimer1.Stop();
    // The task reads the settings while it runs; the only one the window
    // changes meanwhile (Auto close) is looked at here when the run ends.
    Settings settings = g_Settings;
    settings.bAutoCloseProgressWindow = true;
    WxTimerPump.Start(PUMP_TIMER_PERIOD);
    // The task's first line is shown as soon as it comes.
    m_PumpClock.Start(PUMP_TIMER_PERIOD);
    m_TaskThread = std::thread([this, settings] {
        TaskEngine engine(*this, m_TaskHost, settings);
        engine.Run();
        m_TaskHost.Finish([this] { TaskFinished(); });
    });
}

void ProgressDlg::WxTimerPumpTimer(wxTimerEvent&)
{
    PumpTaskCalls();
}

// A call after a quiet spell (the task's first line, a question after a
// long step) is shown at once; the next regular turn is a full period later,
// so the window still redraws at most about 30 times a second.
void ProgressDlg::TaskCallsArrived()
{
    if (m_bTaskDone || !WxTimerPump.IsRunning() || m_PumpClock.Time() < PUMP_TIMER_PERIOD)
        return;
    WxTimerPump.Start(PUMP_TIMER_PERIOD);
    PumpTaskCalls();
}

void ProgressDlg::PumpTaskCalls()
{
    m_PumpClock.Start();
    m_TaskHost.RunPending();
    if (m_bTaskDone)
        return;
    m_nGaugeValue = std::min(m_TaskHost.GaugeValue(), WxGauge1->GetRange());
    DrawGauge();
}

void ProgressDlg::TaskFinished()
{
    m_TaskThread.join();
    WxTimerPump.Stop();
    m_bTaskDone = true;
    m_nGaugeValue = std::min(m_TaskHost.GaugeValue(), WxGauge1->GetRange());
    DrawGauge();
    WxButtonClose->Enable(m_bCloseWanted);
    // The driver's records of the run, kept back by the log while they came
    // from the task's thread, are shown before the caller reads the results.
    wxLog::FlushActive();
    // Not while the Abort question is open: its box is the loop that runs.
    if (m_bCloseRequested && !m_bAsking)
        Close();
}

void ProgressDlg::WxTimerTimeTimer(wxTimerEvent&)
{
    AdvanceElapsedTime(m_nMinutes, m_nSeconds);
    SetLabelAndLayout(WxStaticTime, ElapsedTimeText(m_nMinutes, m_nSeconds));
    DrawGauge();
    SetLabelAndLayout(WxStaticPercent, PercentText(WxGauge1->GetValue(), WxGauge1->GetRange()));
}

// The right-hand texts change width; the rows are laid out again so they
// stay inside the window.
void ProgressDlg::SetLabelAndLayout(wxStaticText* text, const wxString& label)
{
    if (text->GetLabelText() == label)
        return;
    text->SetLabelText(label);
    Layout();
}

void ProgressDlg::SkipClick(wxCommandEvent&)
{
    m_bSkip = true;
}

void ProgressDlg::WxButtonAbortClick(wxCommandEvent&)
{
    m_bAsking = true;
    // The task waits at its next check until the answer comes, so a Yes
    // stops it where Abort was pressed.
    m_bAbortAsked = true;
    if (wxMessageBox(_("Are you sure want to abort the Current Task?"), _("Confirm"), wxYES_NO | wxCENTRE,
                     this)
        == wxYES)
        m_bAbort = true;
    m_bAbortAsked = false;
    m_bAsking = false;
    // The run may have ended while the question was open.
    if (m_bTaskDone && m_bCloseRequested)
        Close();
}

void ProgressDlg::WxButtonCloseClick(wxCommandEvent&)
{
    EndDialog(wxID_OK);
}

void ProgressDlg::WxCheckAutoCloseClick(wxCommandEvent& event)
{
    g_Settings.bAutoCloseProgressWindow = event.IsChecked();
}

void ProgressDlg::OnClose(wxCloseEvent& event)
{
    if (!m_bTaskDone && event.CanVeto())
    {
        event.Veto();
        return;
    }
    EndDialog(wxID_CANCEL);
}

// Escape is a close request like the window manager's.
void ProgressDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

void ProgressDlg::EndDialog(int result)
{
    if (IsModal())
        EndModal(result);
    else
        Hide();
}

void ProgressDlg::AddError(const wxString& text)
{
    AddLine(LogKind::Error, text);
}

void ProgressDlg::AddSuccess(const wxString& text)
{
    AddLine(LogKind::Success, text);
}

void ProgressDlg::AddWarning(const wxString& text)
{
    AddLine(LogKind::Warning, text);
}

void ProgressDlg::AddMessage(const wxString& text)
{
    AddLine(LogKind::Message, text);
}

// A line wider than the text column goes on in rows below it (no icon, no
// time), so the lines that matter most, what a stopped run left on the chip,
// are read whole without scrolling.
void ProgressDlg::AddLine(LogKind kind, const wxString& text)
{
    const int width = WxMainListCtrl->GetColumnWidth(2) - LOG_TEXT_PADDING;
    const std::vector<LogRow> rows =
        WrapLogText(text, width, [this](const wxString& part) { return WxMainListCtrl->GetTextExtent(part).GetWidth(); });
    long last = -1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int image = i == 0 ? static_cast<int>(kind) : -1;
        const long row = WxMainListCtrl->InsertItem(WxMainListCtrl->GetItemCount(), wxEmptyString, image);
        if (row < 0)
            return;
        WxMainListCtrl->SetItemData(row, i == 0 ? LOG_FIRST_ROW : rows[i].afterBlank ? LOG_ROW_AFTER_BLANK
                                                                                    : LOG_ROW_IN_WORD);
        if (i == 0)
            WxMainListCtrl->SetItem(row, 1, LogTimeText(wxDateTime::Now()));
        WxMainListCtrl->SetItem(row, 2, rows[i].text);
        last = row;
    }
    if (last >= 0)
        WxMainListCtrl->EnsureVisible(last);
}

std::vector<wxString> ProgressDlg::LogLines() const
{
    std::vector<wxString> lines;
    for (int row = 0; row < WxMainListCtrl->GetItemCount(); ++row)
    {
        const wxString text = WxMainListCtrl->GetItemText(row, 2);
        const wxUIntPtr kind = WxMainListCtrl->GetItemData(row);
        if (kind == LOG_FIRST_ROW || lines.empty())
            lines.push_back(text);
        else
            lines.back() += (kind == LOG_ROW_AFTER_BLANK ? " " : "") + text;
    }
    return lines;
}

void ProgressDlg::SetStatus(const wxString& text)
{
    SetLabelAndLayout(WxStaticTask, text);
}

void ProgressDlg::SetGaugeRange(int range)
{
    WxGauge1->SetRange(range);
    m_nGaugeValue = std::min(m_nGaugeValue, range);
    DrawGauge();
}

void ProgressDlg::SetGaugeValue(int value)
{
    // The last block may end past the memory's size.
    m_nGaugeValue = std::min(value, WxGauge1->GetRange());
    if (m_GaugeClock.Time() >= GAUGE_INTERVAL_MS)
        DrawGauge();
}

void ProgressDlg::DrawGauge()
{
    m_GaugeClock.Start();
    if (WxGauge1->GetValue() != m_nGaugeValue)
        WxGauge1->SetValue(m_nGaugeValue);
}

void ProgressDlg::SetPercentText(const wxString& text)
{
    // The text says what the gauge shows.
    DrawGauge();
    SetLabelAndLayout(WxStaticPercent, text);
}

void ProgressDlg::EnableSkip(bool enable)
{
    Skip->Enable(enable);
}

void ProgressDlg::EnableAbort(bool enable)
{
    WxButtonAbort->Enable(enable);
}

void ProgressDlg::EnableClose(bool enable)
{
    DrawGauge();
    // Close ends the window, which must outlive the task's thread.
    m_bCloseWanted = enable;
    WxButtonClose->Enable(enable && m_bTaskDone);
}

void ProgressDlg::StopTaskTimer()
{
    WxTimer1.Stop();
}

void ProgressDlg::StopElapsedTimer()
{
    WxTimerTime.Stop();
}

void ProgressDlg::RequestClose()
{
    // The run succeeded; Auto close counts as it is now, also when it was
    // ticked during the run. The window closes once the task's thread ended.
    m_bCloseRequested = g_Settings.bAutoCloseProgressWindow;
}

bool ProgressDlg::AskYesNo(const wxString& message, const wxString& caption)
{
    // Every question of a task is about going on with a risk: No is the default.
    return wxMessageBox(message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE, this) == wxYES;
}

bool ProgressDlg::ConfirmGoOnWithout(const wxString& question)
{
    return AskYesNo(question, _("Confirm"));
}

void ProgressDlg::ShowError(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_ERROR | wxCENTRE, this);
}
