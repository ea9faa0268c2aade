#pragma once

// Shared by the HEX file command tests: the main window in a temporary
// data folder, HEX files written there, and dialogs answered in order.

#define wxTEST_DIALOG_HOOK_CLASS filestest::DialogHook

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "frame/FrameFixture.h"

class PICProgFrmApp;

namespace filestest
{
// Fails the test on a dialog that was not expected, and cancels it instead
// of leaving it on the screen for nobody to answer.
class DialogHook : public wxTestingModalHook
{
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;
};

// Runs code that must not show any dialog.
#define EXPECT_NO_DIALOG(codeToRun)                                                                \
    {                                                                                              \
        filestest::DialogHook wx_hook(__FILE__, __LINE__, __func__);                               \
        codeToRun;                                                                                 \
    }

// A message box with this text and caption (and every style flag of
// `icon`), answered with `answer`;
// `whileOpen` runs before the answer, as the user would act meanwhile.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    ExpectMessage(const wxString& message, const wxString& caption, int answer = wxID_OK,
                  long icon = 0, std::function<void()> whileOpen = {});

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    wxString m_message;
    wxString m_caption;
    int m_answer;
    long m_icon;
    std::function<void()> m_whileOpen;
};

// The file dialog, answered with `path` (the GTK dialog takes a new path in
// asynchronously, so events are let through until it shows). When given,
// `folder` and `filter` receive the folder and filter it was shown with.
class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile>
{
public:
    explicit ExpectFile(const wxString& path, int answer = wxID_OK, wxString* folder = nullptr,
                        int* filter = nullptr)
        : m_path(path), m_answer(answer), m_folder(folder), m_filter(filter)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    wxString m_path;
    int m_answer;
    wxString* m_folder;
    int* m_filter;
};

// The program's own application object made current for the life of this
// object, with its notification popup built for `frame`, so the main window
// reaches the popup as it does in the program.
class ProgramApp
{
public:
    explicit ProgramApp(PICProgFrm* frame);
    ~ProgramApp();
    ProgramApp(const ProgramApp&) = delete;
    ProgramApp& operator=(const ProgramApp&) = delete;
    PICProgFrmApp& App() { return *m_app; }

private:
    wxAppConsole* m_previous;
    PICProgFrmApp* m_app;
};

// Intel HEX text of an image, as the program's record writer makes it.
std::string HexText(const std::vector<uint8_t>& image);

// An image of `size` bytes, 0xFF except for a counting pattern from `at`.
std::vector<uint8_t> Pattern(size_t size, size_t at, size_t length, uint8_t first);

void WriteText(const std::string& path, const std::string& text);

// Sets a file's modification time to a fixed number of seconds.
void SetModificationTime(const std::string& path, time_t seconds);

class FilesTest : public frametest::FrameTest
{
protected:
    void SetUp() override;

    // A file in the test's working folder, written from an image.
    std::string WriteHex(const std::string& name, const std::vector<uint8_t>& image);
    // Closes the main window as the user would and opens a new one on the
    // same store, as the next start of the program does.
    void Reopen();
    // One tick of the file-watch timer.
    void FileWatchTick();
    bool FlashIs(const std::vector<uint8_t>& image) const;
    bool EEPROMIs(const std::vector<uint8_t>& image) const;
    bool ReloadEnabled();

    std::string m_dir;
};
}
