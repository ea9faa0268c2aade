#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "frame/DUZAvidFrm.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace frametest
{
// A control of the main window by its id (frame/FrameIds.h). A missing
// control, or one of another type, fails the test through the exception.
template <class T>
T* Control(const wxWindow* frame, int id)
{
    auto* control = dynamic_cast<T*>(frame->FindWindow(id));
    if (!control)
        throw std::logic_error("the main window has no such control with id " + std::to_string(id));
    return control;
}

// Three chips: one with everything, one without EEPROM, a larger one.
extern const char* const kThreeChips;

// Keeps the log records written while it lives.
class LogRecorder : public LogCapture
{
public:
    bool Contains(wxLogLevel level, const wxString& text) const;
    size_t Count() const { return records.size(); }
};

// Answers every modal dialog with Cancel and remembers it, so a test that
// expects none fails instead of hanging.
class DialogRecorder : public wxModalDialogHook
{
public:
    DialogRecorder() { Register(); }
    ~DialogRecorder() override { Unregister(); }
    const std::vector<wxString>& Shown() const { return m_shown; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::vector<wxString> m_shown;
};

// Answers a message box with OK and keeps what it said.
class CaptureMessage : public wxExpectModal<wxMessageDialog>
{
public:
    CaptureMessage(wxString* message, wxString* caption, long* style = nullptr)
        : wxExpectModal<wxMessageDialog>(wxID_OK), m_message(message), m_caption(caption),
          m_style(style)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_message = dialog->GetMessage();
        *m_caption = dialog->GetCaption();
        if (m_style)
            *m_style = dialog->GetMessageDialogStyle();
        return wxID_OK;
    }

private:
    wxString* m_message;
    wxString* m_caption;
    long* m_style;
};

// A working folder laid out like the program's data folder, with its own
// chips.xml (or none), a fresh configuration store, and the main window
// built in it.
class FrameTest : public testing::Test
{
protected:
    // chipsXml nullptr: no chips.xml at all.
    void Build(const char* chipsXml, bool withSound = true);
    // Build() in two steps: the folder and the store, then the window.
    void PrepareFolder(const char* chipsXml, bool withSound = true);
    void OpenWindow();
    void TearDown() override;

    // Menu and tool states as the idle-time update rules leave them.
    void Update();
    void Command(int id);
    // Destroys the main window as closing it would, idle time included.
    void DestroyFrame();

    PICProgFrm* frame = nullptr;
    std::unique_ptr<LogRecorder> log;

private:
    std::unique_ptr<testenv::ScopedCwd> m_cwd;
    std::string m_oldHome;
};
}
