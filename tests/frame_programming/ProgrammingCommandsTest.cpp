// The main window's read, write and erase commands and the fuse page's
// commands, run through the real progress window against the virtual USBasp.
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/confbase.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <usbasp_sim/Sim.h>

#include "support/WaitFor.h"
#include "frame/FrameFixture.h"
#include "frame/FileDrop.h"
#include "hex/AvrElf.h"
#include "hex/HexSaver.h"
#include "support/TestFiles.h"
#include "settings/ConfigStore.h"
#include "settings/ProjectFile.h"
#include "settings/Settings.h"
#include "support/TestFiles.h"
#include "tasks/ProgressDlg.h"

namespace frametest
{
namespace
{
// Index of the chip in kThreeChips that the virtual USBasp's default chip
// (an ATmega328P) answers to: 32 KiB flash, 1 KiB EEPROM, every fuse byte.
constexpr int kMega328 = 2;
// A chip with 8 KiB flash, 512 bytes EEPROM and no extended fuse.
constexpr int kNoExtFuse = 0;
// A chip with 1 KiB flash, no EEPROM, only the low fuse and the lock byte.
constexpr int kNoEEPROM = 1;

constexpr long kAnyIcon = -1;

// A message box with this text, caption and icon (0: none, kAnyIcon: not
// checked), answered with the given button.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox>
{
public:
    ExpectBox(const wxString& message, const wxString& caption, long icon, int answer = wxID_OK,
              long required = 0)
        : m_message(message), m_caption(caption), m_icon(icon), m_answer(answer), m_required(required)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), m_message);
        EXPECT_EQ(box->GetCaption(), m_caption);
        const long icons = wxICON_ERROR | wxICON_WARNING | wxICON_QUESTION | wxICON_INFORMATION;
        if (m_icon != kAnyIcon)
        {
            EXPECT_EQ(box->GetMessageDialogStyle() & icons, m_icon) << m_message;
        }
        EXPECT_EQ(box->GetMessageDialogStyle() & m_required, m_required) << m_message;
        return m_answer;
    }

private:
    wxString m_message;
    wxString m_caption;
    long m_icon;
    int m_answer;
    long m_required;
};

// Progress windows run their tasks for real; when a run is over the hook
// keeps its log and presses Close as the user would. Every other modal box
// must be the next expectation.
class CommandHook : public wxTestingModalHook
{
public:
    CommandHook() : wxTestingModalHook(__FILE__, __LINE__, "CommandHook") {}

    int progressWindows = 0;
    std::vector<wxString> log;

protected:
    int Enter(wxDialog* dlg) override
    {
        if (auto* progress = dynamic_cast<ProgressDlg*>(dlg))
        {
            ++progressWindows;
            progress->Bind(wxEVT_IDLE, [this, progress](wxIdleEvent& event) {
                event.Skip();
                CloseWhenDone(progress);
            });
            return wxID_NONE;
        }
        const int answer = wxTestingModalHook::Enter(dlg);
        // An unexpected box has been reported; do not leave it open.
        return answer == wxID_NONE ? wxID_CANCEL : answer;
    }

    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }

private:
    void CloseWhenDone(ProgressDlg* progress)
    {
        auto* close = wxStaticCast(progress->FindWindow(ProgressDlg::ID_WXBUTTONCLOSE), wxButton);
        if (progress->IsTaskRunning() || !progress->IsModal() || !close->IsEnabled())
            return;
        log = progress->LogLines();
        wxCommandEvent click(wxEVT_BUTTON, ProgressDlg::ID_WXBUTTONCLOSE);
        click.SetEventObject(close);
        close->GetEventHandler()->ProcessEvent(click);
    }
};

class ProgrammingCommands : public FrameTest
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        g_Settings = Settings();
        Build(ChipsWithRealFuseIds().c_str());
        GiveRealFuseData();
    }

    // kThreeChips with the ATmega328P's fuse layout and clock system ids for
    // the chip the virtual USBasp answers to.
    static std::string ChipsWithRealFuseIds()
    {
        std::string chips = kThreeChips;
        const std::string large = "<LFUSE>YES</LFUSE><HFUSE>YES</HFUSE><EFUSE layout=\"5\">YES</EFUSE>";
        chips.replace(chips.find(large), large.size(),
                      "<LFUSE layout=\"2\">YES</LFUSE><HFUSE layout=\"7\">YES</HFUSE>"
                      "<EFUSE layout=\"5\">YES</EFUSE><CLOCK>3</CLOCK>");
        return chips;
    }

    // The program's fuse layouts and clock systems in the working folder.
    void GiveRealFuseData()
    {
        for (const char* name : {"fuselayout.xml", "clocksystems.xml"})
            ASSERT_TRUE(wxCopyFile(wxString(testenv::DataDir()) + "/Data/" + name, wxString("Data/") + name));
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        g_Settings = Settings();
    }

    // Runs a menu command (or presses a button); the boxes it opens must be
    // these, in this order.
    template <typename... Boxes> void Run(int id, const Boxes&... boxes)
    {
        Within([&] { Command(id); }, boxes...);
    }
    template <typename... Boxes> void Press(wxButton* button, const Boxes&... boxes)
    {
        Within(
            [&] {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            },
            boxes...);
    }

    bool Logged(const wxString& text) const
    {
        return std::find(taskLog.begin(), taskLog.end(), text) != taskLog.end();
    }

    void SetFuseBoxes(const wxString& text)
    {
        for (wxTextCtrl* box : {Control<wxTextCtrl>(frame, ID_WXEDITLFUSE), Control<wxTextCtrl>(frame, ID_WXEDITHFUSE),
                                Control<wxTextCtrl>(frame, ID_WXEDITEFUSE), Control<wxTextCtrl>(frame, ID_WXEDITLOCK),
                                Control<wxTextCtrl>(frame, ID_WXEDITCALIB)})
            box->SetValue(text);
    }

    // Shows the images as they are now.
    void FillImages(uint8_t value)
    {
        std::fill(frame->Session().Flash(), frame->Session().Flash() + FLASH_IMAGE_SIZE, value);
        std::fill(frame->Session().EEPROM(), frame->Session().EEPROM() + EEPROM_IMAGE_SIZE, value);
        frame->RefreshFlashView();
        frame->RefreshEEPROMView();
    }

    int Page() const { return Control<wxNotebook>(frame, ID_WXNOTEBOOK)->GetSelection(); }

    int progressWindows = 0;
    std::vector<wxString> taskLog;

    template <typename Action, typename... Boxes> void Within(Action action, const Boxes&... boxes)
    {
        CommandHook hook;
        (hook.AddExpectation(boxes), ...);
        action();
        hook.CheckUnmetExpectations();
        progressWindows = hook.progressWindows;
        taskLog = hook.log;
    }
};

TEST_F(ProgrammingCommands, ReadAllFillsTheGridsAndTheFuseBoxes)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    usbasp_sim::SetFlash(0, {0x0C, 0x94});
    usbasp_sim::SetFlash(32766, {0x34, 0x12});
    usbasp_sim::SetEeprom(8, {'V', 'o', 'r', 'n', 'i', 'x', '!', '?'});
    usbasp_sim::SetEeprom(1023, {0x5A});
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xE2);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xDA);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Extended, 0xFD);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Lock, 0xEF);
    usbasp_sim::SetCalibration({0x9B, 0xFF, 0xFF, 0xFF});
    SetFuseBoxes("00");
    Control<wxNotebook>(frame, ID_WXNOTEBOOK)->SetSelection(1);

    Run(ID_MNU_READ_ALL);

    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y"));
    EXPECT_EQ(frame->Session().Flash()[32767], 0x12);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(0, 0), "940C");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(2047, 7), "1234");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(1, 8), "Vornix!?");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(127, 7), "5A");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E2");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "DA");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), "FD");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->GetValue(), "EF");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->GetValue(), "FFFFFF9B");
    EXPECT_EQ(Page(), 1);
}

// A chip without EEPROM: no EEPROM read, the EEPROM view left alone, and
// only the boxes of the bytes the chip has filled.
TEST_F(ProgrammingCommands, ReadAllOnAChipWithoutEEPROM)
{
    Command(ID_MNU_CHIP_FIRST + kNoEEPROM);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xE2);
    FillImages(0x00);
    std::fill(frame->Session().EEPROM(), frame->Session().EEPROM() + EEPROM_IMAGE_SIZE, 0x11);
    SetFuseBoxes("12");

    // The virtual chip is not the selected one; the user goes on anyway.
    Run(ID_MNU_READ_ALL,
        ExpectBox("Incorrect Chip Found! Continue ?\n\nfound ATlarge, 1E 95 0F; selected ATnoee", "Confirm",
                  wxICON_WARNING, wxID_YES, wxNO_DEFAULT));

    EXPECT_TRUE(Logged("Flash Memory Read Success"));
    EXPECT_FALSE(Logged("Reading EEPROM Memory ..."));
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(63, 7), "FFFF");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(0, 0), "00");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E2");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->GetValue(), "FF");
    for (wxTextCtrl* box : {Control<wxTextCtrl>(frame, ID_WXEDITHFUSE), Control<wxTextCtrl>(frame, ID_WXEDITEFUSE),
                            Control<wxTextCtrl>(frame, ID_WXEDITCALIB)})
        EXPECT_EQ(box->GetValue(), "12");
}

// Nothing could be read: the message, the chip's part of the images erased
// and shown so, and dashes in every fuse box, also the one the chip lacks.
TEST_F(ProgrammingCommands, ReadAllWithoutProgrammerErasesAndShowsDashes)
{
    Command(ID_MNU_CHIP_FIRST + kNoExtFuse);
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    FillImages(0x00);
    SetFuseBoxes("12");

    Run(ID_MNU_READ_ALL, ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR),
        ExpectBox("No Data Read !", "Read Error !", wxICON_ERROR));

    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged("No Supported Programmer Found"));
    EXPECT_EQ(frame->Session().Flash()[8191], 0xFF);
    EXPECT_EQ(frame->Session().Flash()[8192], 0x00);
    EXPECT_EQ(frame->Session().EEPROM()[8191], 0xFF);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(511, 7), "FFFF");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(63, 8), wxString(8, wxUniChar(0xFF)));
    for (wxTextCtrl* box : {Control<wxTextCtrl>(frame, ID_WXEDITLFUSE), Control<wxTextCtrl>(frame, ID_WXEDITHFUSE),
                            Control<wxTextCtrl>(frame, ID_WXEDITEFUSE), Control<wxTextCtrl>(frame, ID_WXEDITLOCK)})
        EXPECT_EQ(box->GetValue(), "--");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->GetValue(), "--------");
}

// Each read command without a programmer: its own message, the view of what
// it was to read erased, the other view as it was, its page in front.
TEST_F(ProgrammingCommands, FailedReadsShowTheirMessageAndPage)
{
    const struct
    {
        int id;
        const char* message;
        const char* caption;
        int startPage;
        int page;
        const char* flashCell;
        const char* eepromCell;
        const char* fuseBox;
    } cases[] = {
        {ID_MNU_READ_FLASH, "No Data Read !", "Read Error !", 2, 0, "FFFF", "00", "12"},
        {ID_MNU_READ_EEPROM, "No Data Read from Chip !", "Read Error", 2, 1, "0000", "FF", "12"},
        {ID_MNU_READ_FUSES, "No Data Read", "Warning", 0, 2, "0000", "00", "--"},
    };
    Command(ID_MNU_CHIP_FIRST + kNoExtFuse);
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    for (const auto& c : cases)
    {
        FillImages(0x00);
        SetFuseBoxes("12");
        Control<wxNotebook>(frame, ID_WXNOTEBOOK)->SetSelection(c.startPage);

        Run(c.id, ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR),
            ExpectBox(c.message, c.caption, wxICON_ERROR));

        EXPECT_EQ(Page(), c.page) << c.message;
        EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(511, 7), c.flashCell) << c.message;
        EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(63, 7), c.eepromCell) << c.message;
        EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), c.fuseBox) << c.message;
    }
}

TEST_F(ProgrammingCommands, WriteAllProgramsFlashEEPROMAndTickedFuses)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    // Old chip contents where the new images are blank: the erase clears them.
    usbasp_sim::SetFlash(0x4000, std::vector<uint8_t>(128, 0x55));
    usbasp_sim::SetEeprom(0x100, {0x11, 0x22});

    std::iota(frame->Session().Flash(), frame->Session().Flash() + 300, uint8_t{1});
    frame->Session().Flash()[32767] = 0x42;
    std::iota(frame->Session().EEPROM(), frame->Session().EEPROM() + 40, uint8_t{0x80});
    frame->Session().EEPROM()[1023] = 0x24;
    Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("E2");
    Control<wxCheckBox>(frame, ID_WXCHECKEFUSE)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->SetValue("0xFD");
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("--");

    Run(ID_MNU_WRITE_ALL);

    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged("Flash Memory Verification Success"));
    EXPECT_TRUE(Logged("EEPROM Memory Verification Success"));
    const std::vector<uint8_t> flash = usbasp_sim::Flash();
    ASSERT_EQ(flash.size(), 32768u);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), frame->Session().Flash()));
    const std::vector<uint8_t> eeprom = usbasp_sim::Eeprom();
    ASSERT_EQ(eeprom.size(), 1024u);
    EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), frame->Session().EEPROM()));
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0xE2);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0xD9);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Extended), 0xFD);
    // The boxes keep what was typed.
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), "0xFD");
    // One verified chip for the donation appeal, stored at once.
    EXPECT_EQ(frame->GetChipsBurnt(), 1);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3), "N:000001 RC:1 F:999");
    EXPECT_EQ(OpenConfigStore()->ReadLong("/State/ChipsBurnt", 0), 1);
}

// A write that failed or was not verified burns no chip.
TEST_F(ProgrammingCommands, OnlyAVerifiedFlashWriteCountsAChip)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    frame->Session().Flash()[0] = 0x0C;
    g_Settings.bVerifyFlashWrite = false;
    Run(ID_MNU_WRITE_FLASH);
    EXPECT_TRUE(Logged("Chip Erased Successfuly"));
    Run(ID_MNU_WRITE_ALL);
    EXPECT_TRUE(Logged(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y"));
    EXPECT_EQ(frame->GetChipsBurnt(), 0);

    g_Settings.bVerifyFlashWrite = true;
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    for (int id : {ID_MNU_WRITE_FLASH, ID_MNU_WRITE_ALL})
        Run(id, ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_EQ(frame->GetChipsBurnt(), 0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3), "N:000000 RC:1 F:999");
    EXPECT_FALSE(OpenConfigStore()->HasEntry("/State/ChipsBurnt"));
}

// An invalid ticked box stops both write commands before any USB request.
TEST_F(ProgrammingCommands, WriteFusesChecksTheTickedBoxesFirst)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    usbasp_sim::ClearRequestLog();
    Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("XY");
    Control<wxCheckBox>(frame, ID_WXCHECKLOCK)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->SetValue("");
    Control<wxNotebook>(frame, ID_WXNOTEBOOK)->SetSelection(0);

    Run(ID_MNU_WRITE_FUSES, ExpectBox("Invalid Value for Low Fuse Byte !", "Error", wxICON_ERROR));
    EXPECT_EQ(progressWindows, 0);
    EXPECT_EQ(Page(), 2);

    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("E2");
    Run(ID_MNU_WRITE_ALL, ExpectBox("Invalid Value for Lock Byte !", "Error", wxICON_ERROR));
    EXPECT_EQ(progressWindows, 0);
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());

    Control<wxCheckBox>(frame, ID_WXCHECKLOCK)->SetValue(false);
    Press(Control<wxButton>(frame, ID_WXBUTTONWRITEFUSE));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged("Low Fuse Byte Written Successfuly"));
    EXPECT_FALSE(Logged("Writing Lock Byte ..."));
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0xE2);
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E2");
}

// A Yes/No question with default No, answered as given.
class ExpectQuestion : public wxExpectModalBase<wxMessageDialog, ExpectQuestion>
{
public:
    ExpectQuestion(const wxString& message, int answer) : m_message(message), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), m_message);
        EXPECT_EQ(box->GetCaption(), "Warning");
        const long style = box->GetMessageDialogStyle();
        EXPECT_EQ(style & (wxYES_NO | wxNO_DEFAULT | wxICON_WARNING), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        return m_answer;
    }

private:
    wxString m_message;
    int m_answer;
};

// After a No: the offer to write the rest without the high fuse byte.
ExpectBox ExpectGoOn(int answer)
{
    return ExpectBox("Go on without High Fuse?\n\nThe chip keeps this byte as it is; the rest of the task is "
                     "written as asked.",
                     "Confirm", wxICON_WARNING, answer, wxYES_NO | wxNO_DEFAULT);
}

// The fuse write's questions name the chip found on the programmer.
wxString OnTheChip(const wxString& question)
{
    return "On the ATlarge found on the programmer (1E 95 0F):\n\n" + question;
}

const char* const kRstdisblQuestion =
    "Programming RSTDISBL turns the RESET pin into an ordinary I/O pin.\nThe chip can then no longer be programmed "
    "through ISP (USBasp); only a high-voltage programmer can undo it.\n\nWrite the fuses anyway?";
const char* const kCrystalQuestion =
    "The new fuse values select the clock source \"External Crystal Oscillator\".\nThe chip stops running, and "
    "cannot be programmed, until that clock, crystal or resonator is connected to it.\n\nWrite the fuses anyway?";

// Fuse write requests (Write Low, High and Extended Fuse) sent since the log was cleared.
int FuseWriteRequests()
{
    const auto log = usbasp_sim::RequestLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const usbasp_sim::Request& r) {
        return r.value == 0xA0AC || r.value == 0xA8AC || r.value == 0xA4AC;
    }));
}

// The write task asks, inside the progress window, before it changes the
// chip: No stops Write Fuses and Write All before any erase or fuse write;
// Yes writes. Once the chip holds the bit, writing it again asks nothing.
TEST_F(ProgrammingCommands, LockOutFuseWritesAskFirst)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    FillImages(0x00);
    usbasp_sim::SetFlash(0, std::vector<uint8_t>(128, 0x55));
    usbasp_sim::ClearRequestLog();
    Control<wxCheckBox>(frame, ID_WXCHECKHFUSE)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("59");

    // No is the user's choice, not a failure: no failure box, the check's
    // own banner.
    Run(ID_MNU_WRITE_FUSES, ExpectQuestion(OnTheChip(kRstdisblQuestion), wxID_NO));
    EXPECT_FALSE(Logged("* * * T A S K   F A I L E D ! * * *"));
    Run(ID_MNU_WRITE_ALL, ExpectQuestion(OnTheChip(kRstdisblQuestion), wxID_NO), ExpectGoOn(wxID_NO));
    EXPECT_TRUE(Logged("Fuses not written: the chip was left as it was"));
    EXPECT_FALSE(Logged("* * * T A S K   F A I L E D ! * * *"));
    EXPECT_EQ(FuseWriteRequests(), 0);
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x55) << "Write All stopped before the erase";
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0xD9);

    // Three questions, each must be answered Yes.
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("3F");
    Run(ID_MNU_WRITE_FUSES, ExpectQuestion(OnTheChip(kRstdisblQuestion), wxID_YES),
        ExpectQuestion(OnTheChip("Programming DWEN makes the RESET pin the debugWIRE line.\nISP programming (USBasp) "
                                 "stops working until a debugWIRE debugger turns it off again.\n\nWrite the fuses "
                                 "anyway?"),
                       wxID_YES),
        ExpectQuestion(OnTheChip("Unprogramming SPIEN switches serial programming off.\nISP programming (USBasp) "
                                 "stops working at once; only a high-voltage programmer can switch it on again.\n\n"
                                 "Write the fuses anyway?"),
                       wxID_NO));
    EXPECT_EQ(FuseWriteRequests(), 0);

    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("59");
    Run(ID_MNU_WRITE_FUSES, ExpectQuestion(OnTheChip(kRstdisblQuestion), wxID_YES));
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0x59);
    Run(ID_MNU_WRITE_FUSES);
    EXPECT_EQ(progressWindows, 1) << "the chip holds RSTDISBL programmed already";
}

// Write All with one risky ticked fuse, answered No, offers the rest: flash,
// EEPROM and the other bytes are written, the risky one is left as it was.
TEST_F(ProgrammingCommands, WriteAllGoesOnWithoutTheRefusedFuse)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    FillImages(0x00);
    Control<wxCheckBox>(frame, ID_WXCHECKHFUSE)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("59");

    Run(ID_MNU_WRITE_ALL, ExpectQuestion(OnTheChip(kRstdisblQuestion), wxID_NO), ExpectGoOn(wxID_YES));

    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0xD9);
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x00);
    EXPECT_TRUE(Logged("Flash Memory Verification Success"));
    EXPECT_TRUE(Logged("Not written, as the user chose: High Fuse"));
    EXPECT_TRUE(Logged("* * * Task completed without High Fuse * * *"));
    EXPECT_FALSE(Logged("* * * T A S K   F A I L E D ! * * *"));
}

// What the fuse boxes or an earlier read showed is never taken for what the
// chip holds: after a failed read (dashes), and after the chip was changed
// since the last read, the write is judged by what the chip holds now.
TEST_F(ProgrammingCommands, TheCheckJudgesWhatTheChipHoldsNow)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    for (wxCheckBox* check : {Control<wxCheckBox>(frame, ID_WXCHECKHFUSE), Control<wxCheckBox>(frame, ID_WXCHECKEFUSE),
                              Control<wxCheckBox>(frame, ID_WXCHECKLOCK)})
        check->SetValue(false);
    Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->SetValue(true);

    // A read of a chip running from a crystal, then a failed read.
    EXPECT_EQ(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESOURCE)->GetLabel(),
              "Fuse values: not read from a chip since the program started");
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xFF);
    Press(Control<wxButton>(frame, ID_WXBUTTONREADFUSE));
    ASSERT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "FF");
    // The page says where its values come from and what they mean.
    EXPECT_TRUE(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESOURCE)
                    ->GetLabel()
                    .StartsWith("Fuse values: read from this ATlarge at "));
    EXPECT_TRUE(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESUMMARY)
                    ->GetLabel()
                    .StartsWith("Clock: External Crystal Oscillator"));
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    Press(Control<wxButton>(frame, ID_WXBUTTONREADFUSE),
          ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR),
          ExpectBox("No Data Read", "Warning", kAnyIcon));
    ASSERT_TRUE(usbasp_sim::SetFaults(""));
    // The chip was set back to its internal RC by another program.
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0x62);
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("FF");
    Run(ID_MNU_WRITE_FUSES, ExpectQuestion(OnTheChip(kCrystalQuestion), wxID_NO));
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0x62);

    // Values restored or typed say nothing either: the chip's crystal does.
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xF7);
    Run(ID_MNU_WRITE_FUSES);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0xFF);
}

// The first start's values are nobody's: the page says so and how to read
// them, in the normal colour and without risks, until a box is edited. A
// close that leaves them as they were stores nothing, so the next start says
// the same.
TEST_F(ProgrammingCommands, FirstStartValuesAreNotShownAsAnybodys)
{
    const wxString note = "The boxes hold FF: nothing was read from a chip or entered yet.\n"
                          "Read All reads the values of the chip on the programmer; or type them into the boxes.";
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        Command(ID_MNU_CHIP_FIRST + kMega328);
        for (int box : {ID_WXEDITLFUSE, ID_WXEDITHFUSE, ID_WXEDITEFUSE, ID_WXEDITLOCK})
            EXPECT_EQ(Control<wxTextCtrl>(frame, box)->GetValue(), "FF");
        EXPECT_EQ(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESOURCE)->GetLabel(),
                  "Fuse values: not read from a chip since the program started");
        // Wrapped to the page's width.
        wxString summary = Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESUMMARY)->GetLabel();
        summary.Replace("\n", " ");
        wxString expected = note;
        expected.Replace("\n", " ");
        EXPECT_EQ(summary, expected);
        EXPECT_NE(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESUMMARY)->GetForegroundColour(), *wxRED);
        EXPECT_EQ(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSERISKS)->GetLabel(), "");
        DestroyFrame();
        OpenWindow();
    }
    EXPECT_FALSE(OpenConfigStore()->HasEntry("/State/FUSE/LFuse"));

    // Typed values are the user's: their meaning and risks show.
    Command(ID_MNU_CHIP_FIRST + kMega328);
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("D9");
    EXPECT_EQ(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESOURCE)->GetLabel(), "Fuse values: edited by hand");
    EXPECT_TRUE(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESUMMARY)->GetLabel().StartsWith("Clock: "));
    EXPECT_NE(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSERISKS)->GetLabel(), "");
    // And they are kept, so the next start has values somebody entered.
    DestroyFrame();
    OpenWindow();
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "D9");
    EXPECT_NE(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSERISKS)->GetLabel(), "");
}

// The line under the boxes follows their values: read, then edited; after a
// chip change the values stay but say they were entered for the other chip,
// and the Write ticks go; back on their chip they are what they were.
TEST_F(ProgrammingCommands, TheFuseSourceLineFollowsEditsAndChipChanges)
{
    auto* source = Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESOURCE);
    Command(ID_MNU_CHIP_FIRST + kMega328);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0x62);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD9);
    Press(Control<wxButton>(frame, ID_WXBUTTONREADFUSE));
    ASSERT_TRUE(source->GetLabel().StartsWith("Fuse values: read from this ATlarge at ")) << source->GetLabel();
    const wxString read = source->GetLabel();
    for (int tick : {ID_WXCHECKLFUSE, ID_WXCHECKHFUSE, ID_WXCHECKCALIB})
        Control<wxCheckBox>(frame, tick)->SetValue(true);
    // Choosing the chip that is selected changes nothing.
    Command(ID_MNU_CHIP_FIRST + kMega328);
    EXPECT_TRUE(Control<wxCheckBox>(frame, ID_WXCHECKHFUSE)->GetValue());

    Command(ID_MNU_CHIP_FIRST + kNoExtFuse);
    EXPECT_EQ(source->GetLabel(), "Fuse values: entered for the ATlarge, not for this ATfull");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "62");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "D9");
    for (int tick : {ID_WXCHECKLFUSE, ID_WXCHECKHFUSE, ID_WXCHECKEFUSE, ID_WXCHECKLOCK, ID_WXCHECKCALIB})
        EXPECT_FALSE(Control<wxCheckBox>(frame, tick)->GetValue()) << tick;
    Command(ID_MNU_CHIP_FIRST + kMega328);
    EXPECT_EQ(source->GetLabel(), read);

    Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->SetValue("3C");
    EXPECT_EQ(source->GetLabel(), "Fuse values: edited by hand");
    Command(ID_MNU_CHIP_FIRST + kNoEEPROM);
    EXPECT_EQ(source->GetLabel(), "Fuse values: entered for the ATlarge, not for this ATnoee");
}

// An ELF file's fuse values, answered Yes, are written through Write Fuses.
TEST_F(ProgrammingCommands, FileFusesAnsweredYesAreWritten)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0x62);
    AvrElfImage elf;
    elf.flash = {0x0C, 0x94};
    elf.fuses = {0xE2};
    const wxString path = wxGetCwd() + "/fw.elf";
    ASSERT_TRUE(SaveAvrElf(path, elf));

    Within([&] { frame->OpenFlashFile(path); },
           ExpectBox("This file also holds fuse values, now in the fuse boxes:\nLow Fuse: E2\n\nWrite them to the "
                     "chip now?",
                     "Please Confirm", wxICON_QUESTION, wxID_YES, wxNO_DEFAULT));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0xE2);
    EXPECT_EQ(Page(), 2);
}

// The fuse groups follow the chip: a byte it lacks is disabled, every tick
// goes (it was a choice for the other chip); a bit-details button needs a
// layout; the "0x" labels and the command and clock buttons stay enabled.
TEST_F(ProgrammingCommands, FuseGroupsFollowTheChip)
{
    // The chip list as it is, where only the extended fuse has a layout.
    DestroyFrame();
    std::ofstream("Data/chips.xml") << kThreeChips;
    OpenWindow();
    Command(ID_MNU_CHIP_FIRST + kMega328);
    for (wxCheckBox* check : {Control<wxCheckBox>(frame, ID_WXCHECKLFUSE), Control<wxCheckBox>(frame, ID_WXCHECKHFUSE),
                              Control<wxCheckBox>(frame, ID_WXCHECKEFUSE), Control<wxCheckBox>(frame, ID_WXCHECKLOCK),
                              Control<wxCheckBox>(frame, ID_WXCHECKCALIB)})
        check->SetValue(true);

    Command(ID_MNU_CHIP_FIRST + kNoExtFuse);
    EXPECT_FALSE(Control<wxStaticBox>(frame, ID_WXEFUSEBOX)->IsEnabled());
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKEFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKEFUSE)->GetValue());
    EXPECT_FALSE(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxButton>(frame, ID_WXBUTTONEFDETAIL)->IsEnabled());
    EXPECT_TRUE(Control<wxStaticText>(frame, ID_WXSTATICTEXT6)->IsEnabled());
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKCALIB)->GetValue());
    EXPECT_TRUE(Control<wxButton>(frame, ID_WXBUTTONLFDETAIL)->IsEnabled());

    // Low and high fuse without a layout, extended with one.
    Command(ID_MNU_CHIP_FIRST + kMega328);
    EXPECT_TRUE(Control<wxCheckBox>(frame, ID_WXCHECKEFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKEFUSE)->GetValue());
    EXPECT_TRUE(Control<wxButton>(frame, ID_WXBUTTONEFDETAIL)->IsEnabled());
    EXPECT_FALSE(Control<wxButton>(frame, ID_WXBUTTONLFDETAIL)->IsEnabled());
    EXPECT_TRUE(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->IsEnabled());
    for (wxWindow* always : std::initializer_list<wxWindow*>{
             Control<wxButton>(frame, ID_WXBUTTONREADFUSE), Control<wxButton>(frame, ID_WXBUTTONWRITEFUSE),
             Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK)})
        EXPECT_TRUE(always->IsEnabled()) << always->GetId();
}

TEST_F(ProgrammingCommands, ChipEraseAsksFirst)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    usbasp_sim::SetFlash(0, {0x01, 0x02});
    usbasp_sim::ClearRequestLog();
    const wxString question = "Are You Sure Want to Erase the Chip ?";

    Run(ID_MNU_CHIP_ERASE, ExpectBox(question, "Please Confirm", 0, wxID_NO));
    EXPECT_EQ(progressWindows, 0);
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x01);

    Run(ID_MNU_CHIP_ERASE, ExpectBox(question, "Please Confirm", 0, wxID_YES));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged("Chip Erased Successfuly"));
    EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF);
}

// Each remaining command runs its own operations and brings its page to
// the front (-1: the page stays).
TEST_F(ProgrammingCommands, EachCommandRunsItsOperations)
{
    const struct
    {
        int id;
        const char* done;
        const char* notDone;
        int page;
    } cases[] = {
        {ID_MNU_READ_FLASH, "Flash Memory Read Success", "Reading EEPROM Memory ...", 0},
        {ID_MNU_READ_EEPROM, "EEPROM Memory Read Success", "Reading Flash Memory ...", 1},
        {ID_MNU_READ_FUSES, "Calibration Byte Read Successfuly", "Reading Flash Memory ...", 2},
        {ID_MNU_WRITE_FLASH, "Chip Erased Successfuly", "Writing EEPROM Memory...", -1},
        {ID_MNU_WRITE_EEPROM, "EEPROM Memory Written Successfully", "Erasing Chip ...", -1},
        {ID_MNU_WRITE_FUSES, " A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y",
         "Erasing Chip ...", 2},
    };
    Command(ID_MNU_CHIP_FIRST + kMega328);
    for (const auto& c : cases)
    {
        // Data to write, so Write Flash does not ask about a blank image.
        frame->Session().Flash()[0] = 0x0C;
        const int before = c.page == 0 ? 1 : 0;
        Control<wxNotebook>(frame, ID_WXNOTEBOOK)->SetSelection(before);
        Run(c.id);
        EXPECT_EQ(progressWindows, 1) << c.done;
        EXPECT_TRUE(Logged(c.done)) << c.done;
        EXPECT_FALSE(Logged(c.notDone)) << c.done;
        EXPECT_EQ(Page(), c.page < 0 ? before : c.page) << c.done;
    }
    // Of these only the verified flash write is a burnt chip.
    EXPECT_EQ(frame->GetChipsBurnt(), 1);
}

using testenv::WaitFor;

// The limits hold for the user's typing and pasting; texts the program puts
// into a box stay whole.
TEST_F(ProgrammingCommands, FuseBoxesLimitTypingOnly)
{
    frame->Show();
    Control<wxNotebook>(frame, ID_WXNOTEBOOK)->SetSelection(2);
    wxTextCtrl* box = Control<wxTextCtrl>(frame, ID_WXEDITHFUSE);
    box->SetValue(wxEmptyString);
    box->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return box->HasFocus(); }));

    wxUIActionSimulator user;
    user.Text("ABC");
    EXPECT_TRUE(WaitFor([&] { return box->GetValue() == "AB"; })) << box->GetValue();

    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("123456789"));
    wxTheClipboard->Close();
    Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->SetValue("1");
    Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->SetFocus();
    Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->SetInsertionPointEnd();
    user.Char('V', wxMOD_CONTROL);
    EXPECT_TRUE(WaitFor([&] { return Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->GetValue() == "11234567"; }))
        << Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->GetValue();

    box->SetValue("FFFFFFFF");
    EXPECT_EQ(box->GetValue(), "FFFFFFFF");
}

// A HEX file in the working folder with one byte of data at address 0.
wxString FlashFile(const wxString& name, uint8_t first)
{
    std::vector<uint8_t> image(32768, 0xFF);
    image[0] = first;
    const wxString path = wxGetCwd() + "/" + name;
    EXPECT_TRUE(SaveHexFile(path, image.data(), static_cast<uint32_t>(image.size())));
    return path;
}

// A change of the watched file while the progress window is up waits for
// the task: the chip gets the image the user chose, the reload follows.
TEST_F(ProgrammingCommands, FileWatchWaitsUntilTheTaskIsOver)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    g_Settings.bAutoReload = true;
    const wxString path = FlashFile("fw.hex", 0x11);
    frame->OpenFlashFile(path);
    ASSERT_EQ(frame->Session().Flash()[0], 0x11);

    // A build rewrites the file just as the user starts the write.
    FlashFile("fw.hex", 0x22);
    const wxDateTime later = wxDateTime::Now() + wxTimeSpan::Seconds(10);
    ASSERT_TRUE(wxFileName(path).SetTimes(nullptr, &later, nullptr));
    Run(ID_MNU_WRITE_FLASH);

    EXPECT_TRUE(Logged("Flash Memory Verification Success"));
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x11);
    EXPECT_EQ(frame->GetChipsBurnt(), 1);
    // Once the window has closed the watch looks again.
    EXPECT_TRUE(WaitFor([&] { return frame->Session().Flash()[0] == 0x22; }));
}

// With only a flash file, Write All leaves the chip's EEPROM alone (EESAVE
// keeps it over the erase); an EEPROM file, even a blank one, and Write
// EEPROM make the chip's EEPROM equal to the image.
TEST_F(ProgrammingCommands, WriteAllWritesTheEEPROMOnlyWithSomethingToPutThere)
{
    const std::vector<uint8_t> old(1024, 0x44);
    const struct
    {
        const char* name;
        const char* eepromFile; // loaded before the command; nullptr: none
        int command;
        uint8_t expected0;      // chip's EEPROM byte 0 afterwards
        uint8_t expected1;      // and byte 1
    } cases[] = {
        {"only a flash file", nullptr, ID_MNU_WRITE_ALL, 0x44, 0x44},
        {"an EEPROM file", ":010000007788\n:00000001FF\n", ID_MNU_WRITE_ALL, 0x77, 0xFF},
        {"a blank EEPROM file", ":00000001FF\n", ID_MNU_WRITE_ALL, 0xFF, 0xFF},
        {"Write EEPROM of a blank image", nullptr, ID_MNU_WRITE_EEPROM, 0xFF, 0xFF},
    };
    Command(ID_MNU_CHIP_FIRST + kMega328);
    frame->OpenFlashFile(FlashFile("fw.hex", 0x0C));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        usbasp_sim::Reset();
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD1); // EESAVE programmed
        usbasp_sim::SetEeprom(0, old);
        std::fill(frame->Session().EEPROM(), frame->Session().EEPROM() + EEPROM_IMAGE_SIZE, 0xFF);
        if (c.eepromFile)
        {
            testenv::WriteFile((wxGetCwd() + "/data.eep").utf8_string(), c.eepromFile);
            wxTEST_DIALOG(frame->OpenEEPROMFile(wxGetCwd() + "/data.eep"),
                          wxExpectModal<wxMessageDialog>(wxID_OK));
        }

        Run(c.command);

        EXPECT_EQ(progressWindows, 1);
        EXPECT_TRUE(Logged(" A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y"));
        const std::vector<uint8_t> eeprom = usbasp_sim::Eeprom();
        EXPECT_EQ(eeprom[0], c.expected0);
        EXPECT_EQ(eeprom[1], c.expected1);
        EXPECT_EQ(eeprom[1023], c.expected1);
    }
}

// A read replaces the image, so the title no longer names the file and a
// following write of the blank image asks first (default No).
TEST_F(ProgrammingCommands, AReadForgetsTheFileAndABlankWriteAsks)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    const wxString path = FlashFile("fw.hex", 0x0C);
    frame->OpenFlashFile(path);
    ASSERT_EQ(frame->GetTitle(), "Vornix - AVR " + path);
    usbasp_sim::SetFlash(0, {0x12, 0x34});

    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    Run(ID_MNU_READ_FLASH, ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR),
        ExpectBox("No Data Read !", "Read Error !", wxICON_ERROR));
    ASSERT_TRUE(usbasp_sim::SetFaults(""));

    EXPECT_EQ(frame->GetTitle(), "Vornix - AVR [NO FILES LOADED]");
    EXPECT_TRUE(frame->FlashFile().empty());
    Update();
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_MNU_RELOAD));

    const wxString question = "The flash image is empty: the chip will only be erased. Continue?";
    for (int id : {ID_MNU_WRITE_FLASH, ID_MNU_WRITE_ALL})
    {
        Run(id, ExpectBox(question, "Please Confirm", wxICON_QUESTION, wxID_NO, wxYES_NO | wxNO_DEFAULT));
        EXPECT_EQ(progressWindows, 0) << id;
    }
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x12);

    Run(ID_MNU_WRITE_FLASH, ExpectBox(question, "Please Confirm", wxICON_QUESTION, wxID_YES));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged("Chip Erased Successfuly"));
    EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF);
}

// Data read from the chip is not lost unasked: closing the window (its
// close box, or Exit, which Ctrl+X reaches also from the flash grid) asks
// Save / Discard / Cancel, with Cancel the default.
TEST_F(ProgrammingCommands, ClosingAfterAReadAsksAboutTheData)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    usbasp_sim::SetFlash(0, {0x12, 0x34});
    Run(ID_MNU_READ_ALL);
    ASSERT_EQ(frame->Session().Flash()[0], 0x12);

    const wxString question = "The flash data read from the chip has not been saved.\n"
                              "The EEPROM data read from the chip has not been saved.\n"
                              "Save it before closing?";
    const long buttons = wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT;
    Within([&] { frame->Close(false); }, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_CANCEL, buttons));
    Run(ID_MNU_EXIT, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_CANCEL, buttons));
    wxTheApp->ProcessIdle();
    ASSERT_FALSE(wxTheApp->IsScheduledForDestruction(frame)) << "Cancel keeps the window";

    Within([&] { frame->Close(false); }, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_NO, buttons));
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame)) << "Discard closes it";
    frame = nullptr;
    wxTheApp->ProcessIdle();
}

// Edited EEPROM data is asked about before a read replaces it.
TEST_F(ProgrammingCommands, AReadAsksBeforeReplacingEditedEEPROMData)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    Control<wxGrid>(frame, ID_WXEEPROMGRID)->SetCellValue(0, 0, "42");
    wxGridEvent changed(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetId(), wxEVT_GRID_CELL_CHANGED,
                        Control<wxGrid>(frame, ID_WXEEPROMGRID), 0, 0);
    Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetEventHandler()->ProcessEvent(changed);
    ASSERT_EQ(frame->Session().EEPROM()[0], 0x42);

    const wxString question = "The edited EEPROM data has not been saved.\nSave it before it is replaced?";
    for (int id : {ID_MNU_READ_EEPROM, ID_MNU_READ_ALL})
    {
        Run(id, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_CANCEL));
        EXPECT_EQ(progressWindows, 0) << id;
        EXPECT_EQ(frame->Session().EEPROM()[0], 0x42) << id;
    }
    // Reading the flash leaves the EEPROM alone: no question.
    Run(ID_MNU_READ_FLASH);
    EXPECT_EQ(progressWindows, 1);

    Run(ID_MNU_READ_EEPROM, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_NO));
    EXPECT_EQ(progressWindows, 1);
    EXPECT_EQ(frame->Session().EEPROM()[0], 0xFF);
}

// Every way of putting a file's data into an image asks first when that
// image holds data read from the chip and not saved, about that image only,
// with Cancel the default; Cancel keeps the data and leaves it unsaved.
TEST_F(ProgrammingCommands, OpeningAFileAsksBeforeReplacingWhatWasRead)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    const wxString hex = FlashFile("fw.hex", 0x0C);
    const std::vector<uint8_t> eepromData(1024, 0x5A);
    const wxString eep = wxGetCwd() + "/data.eep";
    ASSERT_TRUE(SaveHexFile(eep, eepromData.data(), 1024));
    AvrElfImage elfImage;
    elfImage.flash = {0x0C, 0x94};
    elfImage.eeprom = {1, 2, 3};
    const wxString elf = wxGetCwd() + "/fw.elf";
    ASSERT_TRUE(SaveAvrElf(elf, elfImage));
    const wxString hexOnly = wxGetCwd() + "/flash.toml";
    const wxString both = wxGetCwd() + "/both.toml";
    Project project;
    project.chip = "ATlarge";
    project.flashFile = hex;
    ASSERT_TRUE(SaveProject(hexOnly, project));
    project.eepromFile = eep;
    ASSERT_TRUE(SaveProject(both, project));
    frame->OpenFlashFile(hex); // in Recent Files from now on

    usbasp_sim::SetFlash(0, {0x12});
    usbasp_sim::SetEeprom(0, {0x34});
    Run(ID_MNU_READ_ALL);
    ASSERT_EQ(frame->Session().Flash()[0], 0x12);
    ASSERT_EQ(frame->Session().EEPROM()[0], 0x34);

    const wxString flashRead = "The flash data read from the chip has not been saved.\n";
    const wxString eepromRead = "The EEPROM data read from the chip has not been saved.\n";
    const wxString replaced = "Save it before it is replaced?";
    const auto drop = [this](const wxString& path) {
        wxArrayString files;
        files.Add(path);
        static_cast<wxFileDropTarget*>(frame->GetDropTarget())->OnDropFiles(0, 0, files);
    };
    const struct
    {
        const char* way;
        std::function<void()> action;
        wxString question;
    } cases[] = {
        {"Open", [&] { frame->OpenFlashFile(hex); }, flashRead + replaced},
        {"Recent Files", [&] { Command(ID_MNU_RECENT_FIRST); }, flashRead + replaced},
        {"drop", [&] { drop(hex); }, flashRead + replaced},
        {"Open EEPROM", [&] { frame->OpenEEPROMFile(eep); }, eepromRead + replaced},
        {"EEPROM file dropped", [&] { drop(eep); }, eepromRead + replaced},
        {"ELF file with EEPROM data", [&] { frame->OpenFlashFile(elf); }, flashRead + eepromRead + replaced},
        {"project of a flash file", [&] { frame->OpenProjectFile(hexOnly); }, flashRead + replaced},
        {"project of both files", [&] { frame->OpenProjectFile(both); }, flashRead + eepromRead + replaced},
    };
    const long buttons = wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.way);
        Within(c.action, ExpectBox(c.question, "Unsaved Data", wxICON_WARNING, wxID_CANCEL, buttons));
        EXPECT_EQ(frame->Session().Flash()[0], 0x12);
        EXPECT_EQ(frame->Session().EEPROM()[0], 0x34);
        EXPECT_TRUE(frame->FlashFile().empty());
        EXPECT_TRUE(frame->ProjectFile().empty());
    }

    // Discard takes the file; closing then still asks about the EEPROM read.
    Within([&] { frame->OpenFlashFile(hex); },
           ExpectBox(flashRead + replaced, "Unsaved Data", wxICON_WARNING, wxID_NO, buttons));
    EXPECT_EQ(frame->Session().Flash()[0], 0x0C);
    EXPECT_EQ(frame->FlashFile(), hex);
    Run(ID_MNU_EXIT, ExpectBox(eepromRead + "Save it before closing?", "Unsaved Data", wxICON_WARNING, wxID_CANCEL));
    // A file that cannot be read replaces nothing and asks nothing.
    std::ofstream("broken.elf") << std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(60, '\0');
    Within([&] { frame->OpenEEPROMFile(wxGetCwd() + "/broken.elf"); },
           ExpectBox(wxGetCwd() + "/broken.elf\nThis ELF file is not a 32-bit little-endian file as avr-gcc makes them",
                     "File Error", wxICON_ERROR));
    EXPECT_EQ(frame->Session().EEPROM()[0], 0x34);
}

// A reload of an ELF file replaces the EEPROM image as well: data read into
// it since is asked about, and Cancel counts as a declined reload.
TEST_F(ProgrammingCommands, AReloadAsksBeforeReplacingTheEEPROMRead)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    AvrElfImage elfImage;
    elfImage.flash = {0x0C, 0x94};
    elfImage.eeprom = {1, 2, 3};
    const wxString elf = wxGetCwd() + "/fw.elf";
    ASSERT_TRUE(SaveAvrElf(elf, elfImage));
    frame->OpenFlashFile(elf);
    usbasp_sim::SetEeprom(0, {0x34});
    Run(ID_MNU_READ_EEPROM);
    ASSERT_EQ(frame->Session().EEPROM()[0], 0x34);
    ASSERT_EQ(frame->FlashFile(), elf);

    const wxString question = "The EEPROM data read from the chip has not been saved.\nSave it before it is replaced?";
    Run(ID_MNU_RELOAD, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_CANCEL));
    EXPECT_EQ(frame->Session().EEPROM()[0], 0x34);
    Run(ID_MNU_RELOAD, ExpectBox(question, "Unsaved Data", wxICON_WARNING, wxID_NO));
    EXPECT_EQ(frame->Session().EEPROM()[0], 1);
}

// Write All with a blank flash image says what it will still write.
TEST_F(ProgrammingCommands, BlankWriteAllSaysWhatItWrites)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    frame->Session().EEPROM()[5] = 0x42;
    Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->SetValue(true);
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("62");

    Run(ID_MNU_WRITE_ALL,
        ExpectBox("The flash image is empty: the chip will be erased and its flash left empty; the EEPROM and the "
                  "ticked fuse and lock bytes will be written. Continue?",
                  "Please Confirm", wxICON_QUESTION, wxID_NO, wxYES_NO | wxNO_DEFAULT));
    EXPECT_EQ(progressWindows, 0);
}

// Detect Chip reads the signature and selects the chip that carries it; an
// unknown signature leaves the selection as it was.
TEST_F(ProgrammingCommands, DetectChipSelectsTheChipOnTheProgrammer)
{
    Command(ID_MNU_CHIP_FIRST + kNoEEPROM);

    Run(ID_MNU_DETECT_CHIP);

    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged("Signature 1E 95 0F: ATlarge"));
    EXPECT_TRUE(Logged("Chip detected: ATlarge"));
    EXPECT_EQ(frame->Session().SelectedIndex(), static_cast<size_t>(kMega328));
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(ID_MNU_CHIP_FIRST + kMega328)->IsChecked());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Chip:ATlarge");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetNumberRows(), 32768 / 16);
    EXPECT_TRUE(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->IsEnabled());

    Command(ID_MNU_CHIP_FIRST + kNoEEPROM);
    usbasp_sim::SetSignature(0x563412);
    Run(ID_MNU_DETECT_CHIP, ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR));
    EXPECT_TRUE(Logged("Signature 12 34 56: not in the chip database"));
    EXPECT_EQ(frame->Session().SelectedIndex(), static_cast<size_t>(kNoEEPROM));
}

// A wrong chip answered No: the log names the chip found, and after the
// failure box the window offers to select it; No keeps the selection.
TEST_F(ProgrammingCommands, WrongChipAnsweredNoOffersTheChipFound)
{
    for (const int answer : {wxID_YES, wxID_NO})
    {
        SCOPED_TRACE(answer);
        Command(ID_MNU_CHIP_FIRST + kNoExtFuse);

        Run(ID_MNU_VERIFY_FLASH,
            ExpectBox("Incorrect Chip Found! Continue ?\n\nfound ATlarge, 1E 95 0F; selected ATfull", "Confirm",
                      wxICON_WARNING, wxID_NO),
            ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR),
            ExpectBox("Select ATlarge?", "Confirm", wxICON_QUESTION, answer, wxYES_NO));

        EXPECT_TRUE(Logged("Found on the programmer: ATlarge (Chip > Detect Chip selects it)"));
        const int selected = answer == wxID_YES ? kMega328 : kNoExtFuse;
        EXPECT_EQ(frame->Session().SelectedIndex(), static_cast<size_t>(selected));
        if (answer == wxID_YES)
        {
            EXPECT_TRUE(frame->GetMenuBar()->FindItem(ID_MNU_CHIP_FIRST + kMega328)->IsChecked());
        }
    }
    // A chip the database does not know is not offered.
    usbasp_sim::SetSignature(0x563412);
    Run(ID_MNU_VERIFY_FLASH,
        ExpectBox("Incorrect Chip Found! Continue ?\n\nfound a chip not in the chip database, 12 34 56; selected "
                  "ATfull",
                  "Confirm", wxICON_WARNING, wxID_NO),
        ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR));
}


// progress log lists the differing range. Verify All leaves the EEPROM out
// while no EEPROM file is loaded.
TEST_F(ProgrammingCommands, VerifyListsTheDifferencesWithoutWriting)
{
    Command(ID_MNU_CHIP_FIRST + kMega328);
    FillImages(0xFF);
    for (int i = 0; i < 64; ++i)
        frame->Session().Flash()[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> chip(frame->Session().Flash(), frame->Session().Flash() + 64);
    chip[0x10] = chip[0x11] = 0xAA;
    usbasp_sim::SetFlash(0, chip);
    usbasp_sim::ClearRequestLog();

    Run(ID_MNU_VERIFY_FLASH, ExpectBox("Task Failed ! Please Retry Again.", "Error", wxICON_ERROR));

    EXPECT_EQ(progressWindows, 1);
    EXPECT_TRUE(Logged(wxString::FromUTF8("0x0010\u20130x0011: 2 bytes differ (first: chip 0xAA, file 0x10)")));
    EXPECT_EQ(frame->Session().Flash()[0x10], 0x10);
    EXPECT_EQ(usbasp_sim::Flash()[0x10], 0xAA);

    usbasp_sim::SetFlash(0x10, {0x10, 0x11});
    Run(ID_MNU_VERIFY_ALL);
    EXPECT_TRUE(Logged("Flash Memory Verification Success"));
    EXPECT_FALSE(Logged("Verifying EEPROM Memory ...")) << "no EEPROM file loaded";
}

}
}
