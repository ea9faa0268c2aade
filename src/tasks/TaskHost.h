#pragma once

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
// own. The task never talks to a window directly.
class TaskHost
{
public:
    virtual ~TaskHost() = default;

    virtual void AddLine(LogKind kind, const wxString& text) = 0;
    virtual void SetStatus(const wxString& text) = 0;
    virtual void SetGaugeRange(int range) = 0;
    virtual void SetGaugeValue(int value) = 0;
    virtual void SetPercentText(const wxString& text) = 0;

    virtual void EnableSkip(bool enable) = 0;
    virtual void EnableAbort(bool enable) = 0;
    virtual void EnableClose(bool enable) = 0;
    virtual void StopTaskTimer() = 0;
    virtual void StopElapsedTimer() = 0;
    // The run succeeded and the user wants the window closed by itself.
    virtual void RequestClose() = 0;

    // Lets pending events run (Abort, Skip, the elapsed time) between steps.
    virtual void Yield() = 0;
    // Sleeps between steps that need the target to settle.
    virtual void Sleep(int milliseconds) = 0;

    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const wxString& message, const wxString& caption) = 0;
    // An error message with an OK button.
    virtual void ShowError(const wxString& message, const wxString& caption) = 0;
};
