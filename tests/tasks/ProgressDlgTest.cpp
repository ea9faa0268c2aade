// The progress window running real tasks against the virtual USBasp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/regex.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <usbasp_sim/Sim.h>

#include "chips/AVRChip.h"
#include "programmer/DUZAvid.h"
#include "settings/Settings.h"
#include "tasks/ProgressDlg.h"
#include "tasks/ProgressText.h"

#include "support/ButtonClick.h"
#include "support/WaitFor.h"

#include "TestChips.h"

namespace
{
// A message box with this text and caption, answered with the given button.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    ExpectMessageBox(const wxString& message, const wxString& caption, int answer, long icon = 0,
                     std::function<void()> whileOpen = {})
        : m_message(message), m_caption(caption), m_answer(answer), m_icon(icon), m_whileOpen(std::move(whileOpen))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        if (m_whileOpen)
            m_whileOpen();
        EXPECT_EQ(dlg->GetMessage(), m_message);
        EXPECT_EQ(dlg->GetCaption(), m_caption);
        if (m_icon)
        {
            EXPECT_TRUE(dlg->GetMessageDialogStyle() & m_icon);
        }
        return m_answer;
    }

private:
    wxString m_message;
    wxString m_caption;
    int m_answer;
    long m_icon;
    std::function<void()> m_whileOpen;
};

// Lets the progress window itself be shown modally while the boxes it opens
// are answered by expectations.
class ProgressHook : public wxTestingModalHook
{
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dlg) override
    {
        if (dynamic_cast<ProgressDlg*>(dlg))
            return wxID_NONE;
        return wxTestingModalHook::Enter(dlg);
    }
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};

class ProgressDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        g_Settings = Settings();
        m_flash.assign(FLASH_IMAGE_SIZE, 0xFF);
        m_eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
        m_dlg = new ProgressDlg(nullptr, wxID_ANY, "Title", wxDefaultPosition, wxDefaultSize, PROGRESS_DLG_STYLE);
        m_dlg->m_pProg = &m_prog;
        m_dlg->m_pChip = &m_chip;
        m_dlg->m_pFlash = m_flash.data();
        m_dlg->m_pEEPROM = m_eeprom.data();
        // Each new log row gives the test a chance to act inside the run.
        List()->Bind(wxEVT_LIST_INSERT_ITEM, [this](wxListEvent& event) {
            event.Skip();
            if (m_onRow)
                m_onRow(List()->GetItemCount());
        });
    }

    void TearDown() override
    {
        if (m_dlg)
            m_dlg->Destroy();
        g_Settings = Settings();
    }

    template <typename T> T* Control(int id) const { return wxStaticCast(m_dlg->FindWindow(id), T); }
    wxListCtrl* List() const { return Control<wxListCtrl>(ProgressDlg::ID_WXMAINLISTCTRL); }
    wxButton* Button(int id) const { return Control<wxButton>(id); }
    wxString Label(int id) const { return Control<wxStaticText>(id)->GetLabel(); }

    void Click(int id) { testenv::ClickButton(Button(id)); }

    void PressEscape()
    {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        m_dlg->GetEventHandler()->ProcessEvent(escape);
    }

    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> texts;
        for (const wxString& line : m_dlg->LogLines())
            texts.push_back(line.utf8_string());
        return texts;
    }

    bool Logged(const std::string& text) const
    {
        const auto texts = LogTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    DUZAvid m_prog;
    CAVRChip m_chip = ChipRecord("ATmega328P");
    std::vector<uint8_t> m_flash;
    std::vector<uint8_t> m_eeprom;
    ProgressDlg* m_dlg = nullptr;
    std::function<void(int rows)> m_onRow;
};

TEST_F(ProgressDlgTest, StartsIdleWithItsTitleAndControls)
{
    EXPECT_EQ(m_dlg->GetTitle(), "Progress - Vornix AVR - https://www.halvane.example/");
    EXPECT_EQ(Label(ProgressDlg::ID_WXSTATICTASK), "Idle ...");
    EXPECT_EQ(Label(ProgressDlg::ID_WXSTATICTIME), "Time Elapsed: 00 MIN 00 SEC");
    EXPECT_EQ(Label(ProgressDlg::ID_WXSTATICPERCENT), "00%");
    EXPECT_FALSE(Button(ProgressDlg::ID_SKIP)->IsEnabled());
    EXPECT_TRUE(Button(ProgressDlg::ID_WXBUTTONABORT)->IsEnabled());
    EXPECT_FALSE(Button(ProgressDlg::ID_WXBUTTONCLOSE)->IsEnabled());
    EXPECT_EQ(List()->GetColumnCount(), 3);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    List()->GetColumn(1, column);
    EXPECT_EQ(column.GetText(), "Time");
    List()->GetColumn(2, column);
    EXPECT_EQ(column.GetText(), "Task");
}

// The run ends only through Close; a close request during the run is refused.
TEST_F(ProgressDlgTest, ReadRunsThenWaitsForClose)
{
    usbasp_sim::SetEeprom(0, std::vector<uint8_t>(1024, 0x42));
    m_dlg->m_nTasks = TASK_READ_EEPROM;
    bool shownAfterCloseRequests = false;
    bool closeEnabledDuringRun = false;
    m_onRow = [&](int rows) {
        if (rows == 3)
        {
            m_dlg->Close();
            PressEscape();
            shownAfterCloseRequests = m_dlg->IsShown() && m_dlg->IsModal();
        }
        closeEnabledDuringRun |= m_dlg->IsTaskRunning() && Button(ProgressDlg::ID_WXBUTTONCLOSE)->IsEnabled();
        m_dlg->CallAfter([this] {
            if (Button(ProgressDlg::ID_WXBUTTONCLOSE)->IsEnabled())
                Click(ProgressDlg::ID_WXBUTTONCLOSE);
        });
    };

    EXPECT_EQ(m_dlg->ShowModal(), wxID_OK);

    EXPECT_TRUE(shownAfterCloseRequests);
    EXPECT_FALSE(closeEnabledDuringRun);
    EXPECT_TRUE(m_dlg->m_bDataValid);
    EXPECT_EQ(m_eeprom[1023], 0x42);
    const auto texts = LogTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Autodetecting Programmer ...");
    EXPECT_EQ(texts.back(), "Thank you");
    EXPECT_TRUE(Logged("EEPROM Memory Read Success"));
    // Icon of a success line, and the time column on the 12-hour clock.
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    List()->GetItem(item);
    EXPECT_EQ(item.GetImage(), static_cast<int>(LogKind::Success));
    EXPECT_TRUE(wxRegEx("^(0[1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9] (AM|PM)$").Matches(List()->GetItemText(1, 1)));
    EXPECT_EQ(Label(ProgressDlg::ID_WXSTATICTASK), "Idle");
    EXPECT_EQ(Label(ProgressDlg::ID_WXSTATICPERCENT), "100%");
    EXPECT_FALSE(Button(ProgressDlg::ID_WXBUTTONABORT)->IsEnabled());
    EXPECT_FALSE(m_prog.IsOpen());
}

// The command may still be asking the user something (an invalid fuse box)
// after creating the window: a task-timer tick before the window is shown
// must not program the chip; the run starts once it is shown.
TEST_F(ProgressDlgTest, TaskWaitsUntilTheWindowIsShown)
{
    m_dlg->m_nTasks = TASK_READ_FUSES;
    wxTimer sameId(m_dlg, ProgressDlg::ID_WXTIMER1);
    wxTimerEvent tick(sameId);
    m_dlg->GetEventHandler()->ProcessEvent(tick);

    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());
    // A task that already ran would leave the shown window waiting for Close.
    ASSERT_TRUE(m_dlg->IsTaskRunning());

    g_Settings.bAutoCloseProgressWindow = true;
    m_dlg->ShowModal();

    EXPECT_FALSE(m_dlg->IsTaskRunning());
    EXPECT_TRUE(Logged("Low Fuse Byte Read Successfuly"));
}

// Ticking Auto close during the run closes the window at its successful end.
TEST_F(ProgressDlgTest, AutoCloseTickedDuringTheRunClosesTheWindow)
{
    m_dlg->m_nTasks = TASK_READ_FUSES;
    m_onRow = [&](int rows) {
        if (rows != 2)
            return;
        wxCheckBox* box = Control<wxCheckBox>(ProgressDlg::ID_WXCHECKAUTOCLOSE);
        EXPECT_FALSE(box->GetValue());
        box->SetValue(true);
        wxCommandEvent event(wxEVT_CHECKBOX, ProgressDlg::ID_WXCHECKAUTOCLOSE);
        event.SetInt(1);
        event.SetEventObject(box);
        m_dlg->GetEventHandler()->ProcessEvent(event);
    };

    m_dlg->ShowModal();

    EXPECT_TRUE(g_Settings.bAutoCloseProgressWindow);
    EXPECT_FALSE(m_dlg->IsShown());
    EXPECT_FALSE(m_dlg->IsTaskRunning());
    EXPECT_TRUE(m_dlg->m_bDataValid);
    EXPECT_EQ(m_dlg->m_nLowFuse, usbasp_sim::Fuse(usbasp_sim::FuseByte::Low));
}

// Abort asks first; No leaves the task alone, Yes stops it at its next check.
// An aborted run ends with its own banner and, not being a success, stays
// open with Auto close ticked; its gauge and percent text stay where it
// stopped.
TEST_F(ProgressDlgTest, AbortAsksForConfirmation)
{
    g_Settings.bAutoCloseProgressWindow = true;
    m_dlg->m_nTasks = TASK_READ_FLASH;
    // The read takes the time the USB would, so the window's event loop runs
    // (and the clicks arrive) while it is under way.
    usbasp_sim::SetSleeping(true);
    bool abortAfterNo = true;
    m_onRow = [&](int rows) {
        if (rows == 7) // "Reading Flash Memory ..."
        {
            m_dlg->CallAfter([&] {
                const wxString question = "Are you sure want to abort the Current Task?";
                wxTEST_DIALOG(Click(ProgressDlg::ID_WXBUTTONABORT), ExpectMessageBox(question, "Confirm", wxID_NO));
                abortAfterNo = m_dlg->m_bAbort;
                wxTEST_DIALOG(Click(ProgressDlg::ID_WXBUTTONABORT), ExpectMessageBox(question, "Confirm", wxID_YES));
            });
            return;
        }
        m_dlg->CallAfter([this] {
            if (!m_dlg->IsTaskRunning() && m_dlg->IsShown())
                PressEscape();
        });
    };

    EXPECT_EQ(m_dlg->ShowModal(), wxID_CANCEL) << "closed by the user, not by itself";

    EXPECT_FALSE(abortAfterNo);
    // The dialog took the setting and its four log icons when it opened.
    EXPECT_TRUE(Control<wxCheckBox>(ProgressDlg::ID_WXCHECKAUTOCLOSE)->GetValue());
    ASSERT_NE(List()->GetImageList(wxIMAGE_LIST_SMALL), nullptr);
    EXPECT_EQ(List()->GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount(), 4);
    EXPECT_TRUE(Logged("Aborted By User"));
    EXPECT_FALSE(Logged("Flash Memory Read Success"));
    EXPECT_TRUE(Logged("* * * T A S K   A B O R T E D * * *"));
    EXPECT_FALSE(Logged(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y"));
    // The gauge stays where the read stopped, and the percent text says so.
    auto* gauge = Control<wxGauge>(ProgressDlg::ID_WXGAUGE1);
    EXPECT_LT(gauge->GetValue(), gauge->GetRange());
    EXPECT_EQ(Label(ProgressDlg::ID_WXSTATICPERCENT), PercentText(gauge->GetValue(), gauge->GetRange()));
    EXPECT_TRUE(Logged("Nothing was written"));
    EXPECT_FALSE(m_dlg->m_bDataValid);
    EXPECT_TRUE(m_dlg->m_bAborted);
}

// A failed run tells the user in an error box and does not close by itself.
TEST_F(ProgressDlgTest, FailedRunShowsTheErrorBox)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    g_Settings.bAutoCloseProgressWindow = true;
    m_dlg->m_nTasks = TASK_READ_FLASH;
    // Once the run is over, Escape closes the window.
    m_onRow = [&](int) {
        m_dlg->CallAfter([this] {
            if (!m_dlg->IsTaskRunning())
                PressEscape();
        });
    };

    ProgressHook hook(__FILE__, __LINE__, "FailedRunShowsTheErrorBox");
    const ExpectMessageBox failed("Task Failed ! Please Retry Again.", "Error", wxID_OK, wxICON_ERROR);
    hook.AddExpectation(failed);
    EXPECT_EQ(m_dlg->ShowModal(), wxID_CANCEL);
    hook.CheckUnmetExpectations();

    EXPECT_TRUE(Logged("No Supported Programmer Found"));
    EXPECT_FALSE(m_dlg->m_bDataValid);
}

// The task talks to the chip from a thread of its own, so the window never
// waits for the USB; its question and its error box still come up on the
// window's thread (where the test hook sees them), in the order asked.
TEST_F(ProgressDlgTest, TaskRunsOffTheWindowsThreadAndAsksOnIt)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("wrong-chip=ATmega8"));
    m_dlg->m_nTasks = TASK_READ_FLASH;
    m_onRow = [&](int) {
        m_dlg->CallAfter([this] {
            if (!m_dlg->IsTaskRunning() && m_dlg->IsShown())
                PressEscape();
        });
    };

    ProgressHook hook(__FILE__, __LINE__, "TaskRunsOffTheWindowsThreadAndAsksOnIt");
    const ExpectMessageBox question("Incorrect Chip Found! Continue ?\n\nfound a chip not in the chip database, "
                                    "1E 93 07; selected ATmega328P",
                                    "Confirm", wxID_NO, wxICON_WARNING);
    const ExpectMessageBox failed("Task Failed ! Please Retry Again.", "Error", wxID_OK, wxICON_ERROR);
    hook.AddExpectation(question);
    hook.AddExpectation(failed);
    EXPECT_EQ(m_dlg->ShowModal(), wxID_CANCEL);
    hook.CheckUnmetExpectations();

    const auto requests = usbasp_sim::RequestLog();
    ASSERT_FALSE(requests.empty());
    for (const usbasp_sim::Request& request : requests)
        EXPECT_NE(request.thread, std::this_thread::get_id()) << "request " << request.request;
    EXPECT_FALSE(Logged("Reading Flash Memory ..."));
    EXPECT_EQ(LogTexts().back(), "Thank you");
    EXPECT_FALSE(m_prog.IsOpen());
}

// A window destroyed during a run (the program ends) stops the task at its
// next check and waits for its thread, which finishes its end phase.
TEST_F(ProgressDlgTest, DestroyedDuringTheRunWaitsForTheTask)
{
    m_dlg->m_nTasks = TASK_READ_FLASH;
    usbasp_sim::SetSleeping(true);
    m_dlg->Show();
    ASSERT_TRUE(testenv::WaitFor([this] { return Logged("Reading Flash Memory ..."); }));
    ASSERT_TRUE(m_dlg->IsTaskRunning());

    delete m_dlg;
    m_dlg = nullptr;

    EXPECT_FALSE(m_prog.IsOpen());
    EXPECT_EQ(usbasp_sim::OpenHandles(), 0);
    // Stopped at the next check, not read to the end (129 requests).
    const auto requests = usbasp_sim::RequestLog();
    EXPECT_LT(std::count_if(requests.begin(), requests.end(),
                            [](const usbasp_sim::Request& r) { return r.request == 4; }),
              100);
}

// The task runs on its own thread, so it must be told that the Abort
// question is open: it waits at the next block boundary, and a Yes after a
// while stops it there instead of after the write (and half the
// verification) went on under the box.
TEST_F(ProgressDlgTest, TaskWaitsWhileTheAbortQuestionIsOpen)
{
    m_chip = ChipRecord("ATmega2560");
    ASSERT_TRUE(usbasp_sim::SetChip("ATmega2560"));
    std::fill(m_flash.begin(), m_flash.begin() + 0x8000, 0x00);
    m_dlg->m_nTasks = TASK_ERASE_CHIP | TASK_WRITE_FLASH;
    usbasp_sim::SetSleeping(true);
    auto flashWrites = [] {
        const auto log = usbasp_sim::RequestLog();
        return std::count_if(log.begin(), log.end(), [](const usbasp_sim::Request& r) { return r.request == 6; });
    };
    long writesWhileHeld = -1;
    bool held = false;
    bool asked = false;
    m_onRow = [&](int) {
        m_dlg->CallAfter([&] {
            if (asked || !Logged("Writing Flash Memory..."))
                return;
            asked = true;
            wxTEST_DIALOG(Click(ProgressDlg::ID_WXBUTTONABORT),
                              ExpectMessageBox("Are you sure want to abort the Current Task?", "Confirm", wxID_YES,
                                               0, [&] {
                                                   held = testenv::WaitFor([&] { return bool(m_dlg->m_bHeld); });
                                                   writesWhileHeld = flashWrites();
                                               }));
        });
        m_dlg->CallAfter([this] {
            if (!m_dlg->IsTaskRunning() && m_dlg->IsShown())
                PressEscape();
        });
    };

    m_dlg->ShowModal();

    EXPECT_TRUE(held) << "the task went on while the question was open";
    EXPECT_EQ(flashWrites(), writesWhileHeld);
    EXPECT_TRUE(Logged("Aborted By User"));
    EXPECT_FALSE(Logged("Flash Memory Written Successfully"));
    EXPECT_FALSE(Logged("Verifying Flash Memory ..."));
    EXPECT_FALSE(m_dlg->m_bHeld);
}

// The line that says what a stopped run left on the chip is read whole: a
// line wider than the text column goes on in rows below it, without icon
// or time, and reads back as one line.
TEST_F(ProgressDlgTest, LongLinesWrapInsideTheTextColumn)
{
    const wxString chipState = "The chip was erased and holds part of the new program: write it again before use";
    m_dlg->AddMessage("Thank you");
    m_dlg->AddWarning(chipState);

    const int rows = List()->GetItemCount();
    ASSERT_GT(rows, 2) << "the line fits the column: make it longer";
    for (int row = 0; row < rows; ++row)
    {
        EXPECT_LE(List()->GetTextExtent(List()->GetItemText(row, 2)).GetWidth(), List()->GetColumnWidth(2)) << row;
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        ASSERT_TRUE(List()->GetItem(item));
        EXPECT_EQ(item.GetImage(), row == 0 ? 3 : row == 1 ? 2 : -1) << row;
        EXPECT_EQ(List()->GetItemText(row, 1).empty(), row > 1) << row;
    }
    EXPECT_EQ(m_dlg->LogLines(), (std::vector<wxString>{"Thank you", chipState}));
}
}
