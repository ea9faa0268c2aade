#pragma once

#include <chrono>
#include <thread>

#include <wx/intl.h>
#include <wx/string.h>

// Kinds of log lines; the values are the icon indexes of the progress log.
enum class LogKind
{
    Error = 0,
    Success = 1,
    Warning = 2,
    Message = 3,
};

// What a programming task needs from the window it runs in. The progress
// dialog is the program's host; tests and the console front end have their
// own. The task never talks to a window directly. A host without a window
// part (a gauge, buttons, timers, message boxes) leaves its call as it is.
class TaskHost
{
public:
    virtual ~TaskHost() = default;

    virtual void AddLine(LogKind kind, const wxString& text) = 0;
    // The run's closing banner (success, failure, abort); a log line unless
    // the host reports the end in its own way.
    virtual void AddBanner(LogKind kind, const wxString& text) { AddLine(kind, text); }
    virtual void SetStatus(const wxString&) {}
    virtual void SetGaugeRange(int) {}
    virtual void SetGaugeValue(int) {}
    virtual void SetPercentText(const wxString&) {}

    virtual void EnableSkip(bool) {}
    virtual void EnableAbort(bool) {}
    virtual void EnableClose(bool) {}
    virtual void StopTaskTimer() {}
    virtual void StopElapsedTimer() {}
    // The run succeeded and the user wants the window closed by itself.
    virtual void RequestClose() {}

    // Lets pending events run (Abort, Skip, the elapsed time) between steps;
    // a host whose window has a thread of its own has nothing to do here.
    virtual void Yield() {}
    // Sleeps between steps that need the target to settle.
    virtual void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const wxString& message, const wxString& caption) = 0;
    // A fuse write the safety check warns about: true to write anyway. The
    // question is for a Yes/No box, the reason one line for a log. A host
    // that answers questions otherwise (the console) decides by its own flag.
    virtual bool ConfirmFuseRisk(const wxString& question, const wxString& /*reason*/)
    {
        return AskYesNo(question, _("Warning"));
    }
    // After a refused fuse write: whether to write the rest of the task
    // without the bytes the check warned about. Only a host with a user to
    // ask says Yes; a script or a production line stops.
    virtual bool ConfirmGoOnWithout(const wxString& /*question*/) { return false; }
    // An error message with an OK button.
    virtual void ShowError(const wxString&, const wxString&) {}
};
