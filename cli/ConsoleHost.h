#pragma once

#include <cstdio>

#include "StopOnInterrupt.h"
#include "tasks/TaskHost.h"

struct TaskRequest;

// Runs a programming task in a terminal or a script: log lines go to the
// output as they come, a terminal also gets a progress bar, the wrong-chip
// question is answered by --force, a fuse write's safety warnings by
// --force-fuses, and Ctrl-C aborts like the Abort button.
class ConsoleHost : public TaskHost
{
public:
    ConsoleHost(TaskRequest& request, bool force, bool forceFuses, bool quiet, std::FILE* out, bool progressBar);
    ~ConsoleHost() override;

    void AddLine(LogKind kind, const wxString& text) override;
    // A command may run more than one task (a detection first); it prints
    // one banner of its own at its end, so the tasks' banners are kept back.
    void AddBanner(LogKind, const wxString&) override {}
    void SetStatus(const wxString& text) override;
    void SetGaugeRange(int range) override;
    void SetGaugeValue(int value) override;

    void Yield() override;
    void Sleep(int milliseconds) override;

    bool AskYesNo(const wxString& message, const wxString& caption) override;
    bool ConfirmFuseRisk(const wxString& question, const wxString& reason) override;

    // Why the run failed, in one line: the refused fuse write, the refused
    // chip, or the first error it logged.
    wxString FailureReason() const;
    bool Interrupted() const;

private:
    void DrawBar();
    void ClearBar();

    TaskRequest& m_request;
    const bool m_bForce;
    const bool m_bForceFuses;
    const bool m_bQuiet;
    std::FILE* m_out;
    const bool m_bProgressBar;

    wxString m_strStatus;
    int m_nRange = 0;
    int m_nValue = 0;
    int m_nDrawnPercent = -1;
    bool m_bBarShown = false;
    bool m_bChipRefused = false;
    wxString m_strFuseRefusal;
    wxString m_strFirstError;
    StopOnInterrupt m_interrupt;
};
