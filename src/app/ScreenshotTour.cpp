#include "app/ScreenshotTour.h"

#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "Fuse/ClockConfigDlg.h"
#include "frame/DUZAvidFrm.h"
#include "frame/FrameIds.h"
#include "misc/AboutDlg.h"
#include "misc/HelpUs.h"
#include "misc/UserFolders.h"
#include "settings/SettingsDlg.h"
#include "tools/ProductionDlg.h"
#include "tools/TerminalDlg.h"
#include "tools/UartText.h"
#include "tasks/ProgressDlg.h"
#include "frame/ChipChooserDlg.h"

namespace
{
wxNotebook* FrameNotebook(PICProgFrm* frame) { return wxStaticCast(frame->FindWindow(ID_WXNOTEBOOK), wxNotebook); }

// Lets the window system draw everything that is pending.
void Settle(int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(50);
    }
    wxTheApp->Yield(true);
}

// Copies the window's area of the screen, decorations excluded, into a PNG.
// ImageMagick's import reads the X server's screen, which is what the user
// sees; reading the screen back through the toolkit gives stale pictures.
void Capture(wxWindow* window, const wxString& dir, const wxString& name)
{
    window->Raise();
    window->Update();
    Settle(400);
    const wxRect rect = window->GetScreenRect();
    const wxString crop = wxString::Format("%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    const wxString path = wxFileName(dir, name + ".png").GetFullPath();
    const wxCharBuffer cropText = crop.utf8_str();
    const wxCharBuffer pathText = path.utf8_str();
    const char* argv[] = {"import", "-window", "root", "-crop", cropText.data(), "+repage",
                          pathText.data(), nullptr};
    if (wxExecute(argv, wxEXEC_SYNC | wxEXEC_NOEVENTS) != 0)
        wxLogError("Cannot capture %s", path);
}

// Captures the modal dialog once it is up (and, for the appeal, once its
// donors list is handled), then closes it. `prepare` acts in the dialog
// first, as a user would.
class DialogCapture : public wxTimer
{
public:
    using Prepare = std::function<void(wxDialog*)>;
    DialogCapture(const wxString& dir, const wxString& name, Prepare prepare = {})
        : m_dir(dir), m_name(name), m_prepare(std::move(prepare))
    {
    }

    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows)
        {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            auto* appeal = dynamic_cast<HelpUs*>(dialog);
            if (dialog && dialog->IsModal() && (!appeal || appeal->DonorsHandled()))
            {
                if (m_prepare)
                    m_prepare(dialog);
                Capture(dialog, m_dir, m_name);
                // Through the close handler, so the tools stop their polling.
                dialog->Close();
                return;
            }
        }
        Start(200, wxTIMER_ONE_SHOT);
    }

private:
    wxString m_dir;
    wxString m_name;
    Prepare m_prepare;
};

// Picks the entry of a list as the user would.
void Choose(wxComboBox* list, int index)
{
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_COMBOBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->ProcessWindowEvent(event);
}

// The clock dialog of the first chip with a crystal chosen.
void CaptureClockDialog(PICProgFrm* frame, const wxString& dir)
{
    FrameNotebook(frame)->SetSelection(2);
    DialogCapture capture(dir, "clock-dialog", [](wxDialog* dialog) {
        auto* clock = dynamic_cast<CClockConfigDlg*>(dialog);
        if (!clock || clock->WxComboBoxCkSource->GetCount() == 0)
            return;
        const int last = static_cast<int>(clock->WxComboBoxCkSource->GetCount()) - 1;
        Choose(clock->WxComboBoxCkSource, last);
        if (clock->WxComboBoxOption->IsEnabled())
            Choose(clock->WxComboBoxOption, clock->WxComboBoxOption->GetCount() - 1);
        Choose(clock->WxComboBoxSUT, clock->WxComboBoxSUT->GetCount() - 1);
        if (clock->WxComboBoxCkOpt->IsEnabled() && clock->WxComboBoxCkOpt->GetCount() > 0)
            Choose(clock->WxComboBoxCkOpt, 0);
    });
    capture.Start(300, wxTIMER_ONE_SHOT);
    wxCommandEvent click(wxEVT_BUTTON, ID_WXBITMAPBUTTONCONFIGURECLOCK);
    frame->ProcessWindowEvent(click);
}

// The terminal after a line was sent and echoed by the target.
void SendGreeting(wxDialog* dialog)
{
    auto* terminal = dynamic_cast<TerminalDlg*>(dialog);
    if (!terminal)
        return;
    terminal->WxComboDataTx->SetValue("Hello from Vornix - AVR");
    terminal->WxChoiceLineEnd->SetSelection(static_cast<int>(LineEnding::CRLF));
    wxCommandEvent click(wxEVT_BUTTON, TerminalDlg::ID_WXBUTTONSEND);
    click.SetEventObject(terminal->WxButtonSend);
    terminal->WxButtonSend->ProcessWindowEvent(click);
    Settle(300);
}
// Captures the progress window once its task is over, then closes it.
class ProgressCapture : public wxTimer
{
public:
    ProgressCapture(const wxString& dir, const wxString& name) : m_dir(dir), m_name(name) {}

    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows)
        {
            auto* progress = dynamic_cast<ProgressDlg*>(window);
            if (progress && progress->IsModal() && !progress->IsTaskRunning())
            {
                Capture(progress, m_dir, m_name);
                progress->EndModal(wxID_OK);
                return;
            }
        }
        Start(200, wxTIMER_ONE_SHOT);
    }

private:
    wxString m_dir;
    wxString m_name;
};

// Presses Abort or Skip (as confirmed) once the step showing `status` is
// well under way, then captures the progress window when its task is over.
class ProgressInterruption : public wxTimer
{
public:
    ProgressInterruption(const wxString& dir, const wxString& name, const wxString& status, TaskFlag TaskRequest::*button)
        : m_dir(dir), m_name(name), m_status(status), m_button(button)
    {
    }

    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows)
        {
            auto* progress = dynamic_cast<ProgressDlg*>(window);
            if (!progress || !progress->IsModal())
                continue;
            if (!progress->IsTaskRunning())
            {
                Capture(progress, m_dir, m_name);
                progress->EndModal(wxID_OK);
                return;
            }
            auto* gauge = wxStaticCast(progress->FindWindow(ProgressDlg::ID_WXGAUGE1), wxGauge);
            auto* status = wxStaticCast(progress->FindWindow(ProgressDlg::ID_WXSTATICTASK), wxStaticText);
            if (status->GetLabel() == m_status && gauge->GetValue() * 5 >= gauge->GetRange() * 2)
                progress->*m_button = true;
        }
        Start(20, wxTIMER_ONE_SHOT);
    }

private:
    wxString m_dir;
    wxString m_name;
    wxString m_status;
    TaskFlag TaskRequest::*m_button;
};

// Answers No to every message box while it lives, as a user keeping the
// chip as it is would.
class AnswerNo : public wxModalDialogHook
{
public:
    AnswerNo() { Register(); }
    ~AnswerNo() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override { return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_NO : wxID_NONE; }
    void Exit(wxDialog*) override {}
};

// Write Fuses with RSTDISBL to be programmed, the check's question answered
// No: the run ends with the check's own banner, not as a failure.
void CaptureRefusedFuseWrite(PICProgFrm* frame, const wxString& dir)
{
    FrameNotebook(frame)->SetSelection(2);
    const struct
    {
        int check;
        bool ticked;
    } ticks[] = {{ID_WXCHECKLFUSE, false}, {ID_WXCHECKHFUSE, true}, {ID_WXCHECKEFUSE, false}, {ID_WXCHECKLOCK, false}};
    for (const auto& tick : ticks)
        if (auto* check = dynamic_cast<wxCheckBox*>(frame->FindWindow(tick.check)))
            check->SetValue(tick.ticked);
    if (auto* high = dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_WXEDITHFUSE)))
        high->SetValue("59");
    AnswerNo no;
    ProgressCapture capture(dir, "progress-fuses-refused");
    capture.Start(300, wxTIMER_ONE_SHOT);
    wxCommandEvent write(wxEVT_MENU, ID_MNU_WRITE_FUSES);
    frame->ProcessWindowEvent(write);
}

// Lets events run until the condition holds or the time is up.
bool SettleUntil(const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds && !condition(); waited += 50)
        Settle(50);
    return condition();
}

// Tools > Production... on the programmers the virtual USBasp was given:
// once during the run, with boards passed and failed, and once after Stop.
void CaptureProduction(PICProgFrm* frame, const wxString& dir)
{
    size_t mega328 = 0;
    if (frame->Session().FindChip("ATmega328P", mega328))
    {
        wxCommandEvent choose(wxEVT_MENU, ID_MNU_CHIP_FIRST + static_cast<int>(mega328));
        frame->ProcessWindowEvent(choose);
    }
    for (size_t i = 0; i < 0x1800; ++i)
        frame->Session().Flash()[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    DialogCapture capture(dir, "production-stopped", [dir](wxDialog* dialog) {
        auto* production = dynamic_cast<ProductionDlg*>(dialog);
        if (!production)
            return;
        production->WxCheckSerial->SetValue(true);
        production->WxComboSerialFormat->SetValue("ascii:SN%06u");
        production->WxEditSerialStart->SetValue("1200");
        production->WxEditStation->SetValue("line 1, bench 2");
        production->WxEditOperator->SetValue("Ann Novak");
        production->WxEditLot->SetValue("L-2027-017");
        wxCommandEvent start(wxEVT_BUTTON, production->WxButtonStart->GetId());
        start.SetEventObject(production->WxButtonStart);
        production->WxButtonStart->ProcessWindowEvent(start);
        const auto shows = [production](const wxString& state) {
            for (const ProductionDlg::Tile& tile : production->m_tiles)
                if (tile.state->GetLabel().StartsWith(state))
                    return true;
            return false;
        };
        SettleUntil([&] { return shows(_("PASS")) && shows(_("FAIL")); }, 20000);
        SettleUntil([&] { return shows(wxString::Format(_("programming %d %%"), 0).BeforeFirst(' ')); }, 3000);
        Capture(production, dir, "production");
        wxCommandEvent stop(wxEVT_BUTTON, production->WxButtonStop->GetId());
        stop.SetEventObject(production->WxButtonStop);
        production->WxButtonStop->ProcessWindowEvent(stop);
        SettleUntil([production] { return !production->Running(); }, 20000);
    });
    // The run's log and serial number file land in the user's folder: the
    // tour's boards are nobody's, so files it made go again.
    const wxString made[] = {wxFileName(UserOutputFolder(), "production.csv").GetFullPath(),
                             wxFileName(UserOutputFolder(), "production.next-serial").GetFullPath(),
                             wxFileName(UserOutputFolder(), "production.db").GetFullPath()};
    bool existed[WXSIZEOF(made)];
    for (size_t i = 0; i < WXSIZEOF(made); ++i)
        existed[i] = wxFileExists(made[i]);
    capture.Start(300, wxTIMER_ONE_SHOT);
    wxCommandEvent command(wxEVT_MENU, ID_MNU_PRODUCTION);
    frame->ProcessWindowEvent(command);
    for (size_t i = 0; i < WXSIZEOF(made); ++i)
        if (!existed[i])
            wxRemoveFile(made[i]);
}

void RunTour(PICProgFrm* frame, const wxString& dir)
{
    // Production needs several programmers, which the rest of the tour
    // must not see: it is a tour of its own.
    wxString part;
    if (wxGetEnv("VORNIX_SCREENSHOT_PART", &part) && part == "production")
    {
        wxToolTip::Enable(false);
        Settle(1500);
        CaptureProduction(frame, dir);
        frame->Close(true);
        return;
    }
    // The example firmware on the virtual chip greets through the bridge
    // and echoes the line sent.
    if (part == "board")
    {
        wxToolTip::Enable(false);
        Settle(1500);
        DialogCapture capture(dir, "serial-terminal-board", SendGreeting);
        capture.Start(1500, wxTIMER_ONE_SHOT);
        wxCommandEvent command(wxEVT_MENU, ID_MNU_SERIAL_TERMINAL);
        frame->ProcessWindowEvent(command);
        frame->Close(true);
        return;
    }

    // The pointer rests wherever the display put it; a tool tip under it
    // does not belong in the pictures.
    wxToolTip::Enable(false);
    // The splash closes itself after its time; wait for it to go.
    Settle(1500);
    // The fuse page as a first start shows it: values nobody entered.
    FrameNotebook(frame)->SetSelection(2);
    Capture(frame, dir, "fuses-first-start");
    static const char* const pages[] = {"main-flash", "main-eeprom", "main-fuses"};
    for (size_t i = 0; i < WXSIZEOF(pages); ++i)
    {
        FrameNotebook(frame)->SetSelection(i);
        if (i == 2)
        {
            // Values typed in, so the summary speaks: brown-out on at 2.7 V,
            // internal 8 MHz, reset into a 1024-word boot section.
            wxStaticCast(frame->FindWindow(ID_WXEDITLFUSE), wxTextCtrl)->SetValue("A4");
            wxStaticCast(frame->FindWindow(ID_WXEDITHFUSE), wxTextCtrl)->SetValue("D8");
            Settle(300);
        }
        Capture(frame, dir, pages[i]);
    }

    {
        // A high fuse with some bits programmed, two of them (BOOTRST and
        // EESAVE) unlike the factory setting.
        wxStaticCast(frame->FindWindow(ID_WXEDITHFUSE), wxTextCtrl)->SetValue("D0");
        DialogCapture capture(dir, "fuse-bit-details");
        capture.Start(300, wxTIMER_ONE_SHOT);
        frame->ShowFuseBitDetails(FuseByte::High);
    }
    FrameNotebook(frame)->SetSelection(0);

    // Enlarged by the user: the notebook, its grid and the banner take the room.
    // Moved to the corner first, so all of it stays on the screen.
    const wxRect fitted = frame->GetRect();
    frame->SetSize(wxRect(wxPoint(0, 0), fitted.GetSize() + wxSize(240, 180)));
    Capture(frame, dir, "main-enlarged");
    frame->SetSize(fitted);

    static const char* const settingsPages[] = {"settings-writing", "settings-verification",
                                                "settings-hardware", "settings-language",
                                                "settings-misc"};
    for (size_t i = 0; i < WXSIZEOF(settingsPages); ++i)
    {
        DialogCapture capture(dir, settingsPages[i]);
        capture.Start(300, wxTIMER_ONE_SHOT);
        ShowSettingsDialog(frame, static_cast<int>(i));
    }

    {
        DialogCapture capture(dir, "about");
        capture.Start(300, wxTIMER_ONE_SHOT);
        CAboutDlg about(frame, -1, "Title");
        about.SetBackgroundColour(*wxWHITE);
        about.ShowModal();
    }
    {
        DialogCapture capture(dir, "appeal");
        capture.Start(300, wxTIMER_ONE_SHOT);
        HelpUs appeal(frame, -1, _("Caption"));
        appeal.ShowModal();
    }
    CaptureClockDialog(frame, dir);

    // The tools over the virtual USBasp; the viewer gets time to fill its plot.
    const struct
    {
        const char* name;
        int command;
        int delayMs;
        DialogCapture::Prepare prepare;
    } tools[] = {
        {"serial-terminal", ID_MNU_SERIAL_TERMINAL, 800, SendGreeting},
        {"accelerometer", ID_MNU_ACCELEROMETER, 6000, {}},
    };
    for (const auto& tool : tools)
    {
        DialogCapture capture(dir, tool.name, tool.prepare);
        capture.Start(tool.delayMs, wxTIMER_ONE_SHOT);
        wxCommandEvent command(wxEVT_MENU, tool.command);
        frame->ProcessWindowEvent(command);
    }
    {
        // Chip detection: the progress log names the signature read and the chip.
        ProgressCapture capture(dir, "progress-detect");
        capture.Start(300, wxTIMER_ONE_SHOT);
        wxCommandEvent detect(wxEVT_MENU, ID_MNU_DETECT_CHIP);
        frame->ProcessWindowEvent(detect);
    }
    {
        // The chooser with a query typed: the list narrowed to its matches.
        DialogCapture capture(dir, "chip-chooser", [](wxDialog* dialog) {
            if (auto* search = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ChipChooserDlg::ID_SEARCH)))
                search->SetValue("328");
            Settle(300);
        });
        capture.Start(300, wxTIMER_ONE_SHOT);
        wxCommandEvent choose(wxEVT_MENU, ID_MNU_CHOOSE_CHIP);
        frame->ProcessWindowEvent(choose);
    }
    // A program to write, then a write aborted and one whose verification
    // was skipped: what each leaves on the chip is in the log.
    for (size_t i = 0; i < 0x6000; ++i)
        frame->Session().Flash()[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    frame->RefreshFlashView();
    const struct
    {
        const char* name;
        const char* status;
        TaskFlag TaskRequest::*button;
    } interruptions[] = {
        {"progress-aborted", "Writing Flash Memory...", &TaskRequest::m_bAbort},
        {"progress-skipped", "Verifying Flash Memory", &TaskRequest::m_bSkip},
    };
    for (const auto& interruption : interruptions)
    {
        ProgressInterruption capture(dir, interruption.name, wxGetTranslation(interruption.status),
                                     interruption.button);
        capture.Start(20, wxTIMER_ONE_SHOT);
        wxCommandEvent write(wxEVT_MENU, ID_MNU_WRITE_FLASH);
        frame->ProcessWindowEvent(write);
    }
    CaptureRefusedFuseWrite(frame, dir);
    // The program read and written here is the tour's, not the user's: no
    // question about saving it.
    frame->Close(true);
}

bool TourDir(wxString* dir) { return wxGetEnv("VORNIX_SCREENSHOT_DIR", dir) && !dir->empty(); }
}

void PrepareScreenshotTourIfAsked()
{
    wxString dir;
    if (TourDir(&dir))
        delete wxLog::SetActiveTarget(new wxLogStderr);
}

void StartScreenshotTourIfAsked(PICProgFrm* frame)
{
    wxString dir;
    if (!TourDir(&dir))
        return;
    frame->CallAfter([frame, dir] { RunTour(frame, dir); });
}
