#pragma once

#include <thread>
#include <vector>

#include <wx/dialog.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include "tasks/TaskHost.h"
#include "tasks/TaskRequest.h"
#include "tasks/ThreadedTaskHost.h"

class wxButton;
class wxCheckBox;
class wxGauge;
class wxHyperlinkCtrl;
class wxImageList;
class wxInitDialogEvent;
class wxListCtrl;
class wxStaticText;

// Style the programming commands create the window with: no system menu and
// no close box, so the user ends it with the Close button.
constexpr long PROGRESS_DLG_STYLE = wxCAPTION | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX;

// The modal window in which one programming task runs (see TaskEngine).
// Shortly after it is shown its task timer starts the task on a thread of
// its own, so the window answers at once however long a USB transfer or a
// wait takes; the log, status, gauge and elapsed time follow the run, Abort
// (confirmed) and Skip are honoured at the task's checks, and Close is
// enabled when it is over and its thread has ended. Read tasks fill the
// caller's images from that thread: the window is modal, so nothing else
// changes them meanwhile, and the caller shows them once it has closed.
//
// The task request is part of the dialog. A programming command does:
//     ProgressDlg dlg(this, wxID_ANY, _("Title"), wxDefaultPosition,
//                     wxDefaultSize, PROGRESS_DLG_STYLE);
//     // driver, chip, images (FLASH_IMAGE_SIZE and EEPROM_IMAGE_SIZE
//     // bytes) and tasks, as the session builds them
//     static_cast<TaskRequest&>(dlg) =
//         session.Request(TASK_ERASE_CHIP | TASK_WRITE_FLASH);
//     // fuse writes also set m_nLowFuse ... m_nLockByte and m_bWrite*Fuse
//     dlg.ShowModal();
//     // then read m_bDataValid, m_bFlashVerified, m_nLowFuse ... m_nLockByte
//     // and m_nCalibration; read tasks have filled the images directly.
// The title passed in is replaced by the dialog's own.
class ProgressDlg : public wxDialog, public TaskRequest, private TaskHost
{
public:
    ProgressDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Title",
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = PROGRESS_DLG_STYLE);
    ~ProgressDlg() override;

    // One log line each, with the kind's icon and the time.
    void AddError(const wxString& text);
    void AddSuccess(const wxString& text);
    void AddWarning(const wxString& text);
    void AddMessage(const wxString& text);

    // The log's lines, each whole (a long line takes more than one row).
    std::vector<wxString> LogLines() const;

    // True while the task has not finished its end phase.
    bool IsTaskRunning() const { return !m_bTaskDone; }

    enum
    {
        ID_WXTIMER1 = 1010,
        ID_WXTIMERTIME = 1011,
        ID_WXTIMERPUMP = 1012,
        ID_WXMAINLISTCTRL = 1015,
        ID_WXSTATICTASK = 1016,
        ID_WXSTATICTEXT1 = 1018,
        ID_WXSTATICTIME = 1019,
        ID_WXGAUGE1 = 1021,
        ID_WXSTATICPERCENT = 1022,
        ID_WXHYPERLINKCTRL1 = 1024,
        ID_SKIP = 1025,
        ID_WXBUTTONABORT = 1026,
        ID_WXBUTTONCLOSE = 1027,
        ID_WXCHECKAUTOCLOSE = 1029,
    };

    int m_nMinutes = 0;
    int m_nSeconds = 0;

private:
    void CreateGUIControls();
    void ProgressDlgInitDialog(wxInitDialogEvent& event);
    void WxTimer1Timer(wxTimerEvent& event);
    void WxTimerTimeTimer(wxTimerEvent& event);
    void WxTimerPumpTimer(wxTimerEvent& event);
    // Takes the task's calls over and draws the gauge.
    void PumpTaskCalls();
    // The task made a call while none was waiting.
    void TaskCallsArrived();
    // On the GUI thread once the task's thread has done its last call.
    void TaskFinished();
    void SkipClick(wxCommandEvent& event);
    void WxButtonAbortClick(wxCommandEvent& event);
    void WxButtonCloseClick(wxCommandEvent& event);
    void WxCheckAutoCloseClick(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void EndDialog(int result);
    void SetLabelAndLayout(wxStaticText* text, const wxString& label);
    // Shows the gauge value the task set last.
    void DrawGauge();

    // The task's host.
    void AddLine(LogKind kind, const wxString& text) override;
    void SetStatus(const wxString& text) override;
    void SetGaugeRange(int range) override;
    void SetGaugeValue(int value) override;
    void SetPercentText(const wxString& text) override;
    void EnableSkip(bool enable) override;
    void EnableAbort(bool enable) override;
    void EnableClose(bool enable) override;
    void StopTaskTimer() override;
    void StopElapsedTimer() override;
    void RequestClose() override;
    bool AskYesNo(const wxString& message, const wxString& caption) override;
    bool ConfirmGoOnWithout(const wxString& question) override;
    void ShowError(const wxString& message, const wxString& caption) override;

    // Owned by WxMainListCtrl once the dialog is initialised.
    wxImageList* m_pImageList = nullptr;
    wxListCtrl* WxMainListCtrl = nullptr;
    wxStaticText* WxStaticTask = nullptr;
    wxStaticText* WxStaticText1 = nullptr;
    wxStaticText* WxStaticTime = nullptr;
    wxGauge* WxGauge1 = nullptr;
    wxStaticText* WxStaticPercent = nullptr;
    wxCheckBox* WxCheckAutoClose = nullptr;
    wxHyperlinkCtrl* WxHyperLinkCtrl1 = nullptr;
    wxButton* Skip = nullptr;
    wxButton* WxButtonAbort = nullptr;
    wxButton* WxButtonClose = nullptr;
    wxTimer WxTimer1;
    wxTimer WxTimerTime;
    // Carries the task's calls over and redraws the gauge, about 30 times a
    // second while the task runs.
    wxTimer WxTimerPump;
    // Set once the end phase is over and the task's thread has ended; until
    // then a close request is refused (closing earlier would hand the caller
    // results of a task that did not run).
    bool m_bTaskDone = false;
    // The task asked for Close; it is enabled once its thread has ended.
    bool m_bCloseWanted = false;
    // The task's end asked to close the window (its run succeeded).
    bool m_bCloseRequested = false;
    // The Abort question is open.
    bool m_bAsking = false;
    // The value the task set; drawn at most about 30 times a second.
    int m_nGaugeValue = 0;
    wxStopWatch m_GaugeClock;
    // Time since the task's calls were last taken over.
    wxStopWatch m_PumpClock;
    ThreadedTaskHost m_TaskHost{*this, [this] { CallAfter(&ProgressDlg::TaskCallsArrived); }};
    std::thread m_TaskThread;

    wxDECLARE_EVENT_TABLE();
};
