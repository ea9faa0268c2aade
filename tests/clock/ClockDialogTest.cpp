// The clock dialog as the fuse page's clock button opens it, with the real
// chip list, fuse layouts and clock systems.

#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <usbasp_sim/Sim.h>

#include "Fuse/ClockConfigDlg.h"
#include "Fuse/FuseLayout.h"
#include "../frame/FrameFixture.h"
#include "frame/FrameIds.h"
#include "support/ButtonClick.h"
#include "support/TestFiles.h"

namespace
{
namespace fs = std::filesystem;
using testenv::ClickButton;
using frametest::Control;

// Lets the clock dialog run for real and plays a script inside it; answers
// every message box with OK and keeps "caption: text".
class ClockDriver : public wxModalDialogHook
{
public:
    explicit ClockDriver(std::function<void(CClockConfigDlg&)> script) : m_script(std::move(script))
    {
        Register();
    }
    ~ClockDriver() override { Unregister(); }

    std::vector<wxString> messages;
    std::vector<wxString> others; // titles of other dialogs, refused
    int opened = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* clock = dynamic_cast<CClockConfigDlg*>(dialog))
        {
            ++opened;
            EXPECT_EQ(clock->GetParent(), wxTheApp->GetTopWindow());
            clock->CallAfter([this, clock] {
                m_script(*clock);
                // A script that left the dialog open ends it, so no test hangs.
                if (clock->IsModal())
                    ClickButton(clock->WxBitmapButtonCancel);
            });
            return wxID_NONE;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            messages.push_back(box->GetCaption() + ": " + box->GetMessage());
            return wxID_OK;
        }
        others.push_back(dialog->GetTitle());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CClockConfigDlg&)> m_script;
};

void Choose(wxComboBox* list, int index)
{
    ASSERT_LT(index, static_cast<int>(list->GetCount()));
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_COMBOBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->ProcessWindowEvent(event);
}

int IndexOf(wxComboBox* list, const wxString& text)
{
    const int i = list->FindString(text, true);
    EXPECT_NE(i, wxNOT_FOUND) << text;
    return i;
}

class ClockDialogTest : public frametest::FrameTest
{
protected:
    // The shipped chips with their layouts and clock systems; `edit` may
    // change the chip list first.
    void Open(const std::function<std::string(std::string)>& edit = nullptr)
    {
        std::string chips = testenv::ReadFile(testenv::DataDir() + "/Data/chips.xml");
        if (edit)
            chips = edit(chips);
        Build(chips.c_str());
        const fs::path data = fs::path(testenv::DataDir()) / "Data";
        for (const char* name : {"fuselayout.xml", "clocksystems.xml"})
            fs::create_symlink(data / name, fs::path("Data") / name);
    }

    void Select(const wxString& name)
    {
        for (size_t i = 0; i < frame->Session().Chips().GetCount(); ++i)
            if (frame->Session().Chips()[i].m_strName == name)
            {
                Command(500 + static_cast<int>(i));
                return;
            }
        FAIL() << "no chip " << name;
    }

    void SetBoxes(const char* low, const char* high, const char* ext)
    {
        Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue(low);
        Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue(high);
        Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->SetValue(ext);
    }
};

struct Setting
{
    const char* chip;
    const char* before[3]; // low, high, extended boxes
    const char* source;
    const char* option; // nullptr: the source has no options
    const char* startup;
    const char* ckopt; // nullptr: the chip has no CKOPT
    const char* after[3];
};

class ClockSettingTest : public ClockDialogTest, public testing::WithParamInterface<Setting>
{
};

TEST_P(ClockSettingTest, ChoicesGiveTheFuseBytes)
{
    const Setting& s = GetParam();
    Open();
    Select(s.chip);
    SetBoxes(s.before[0], s.before[1], s.before[2]);
    wxString view;
    bool ckoptEnabled = false;
    ClockDriver driver([&](CClockConfigDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Clock Configuration");
        Choose(dlg.WxComboBoxCkSource, IndexOf(dlg.WxComboBoxCkSource, s.source));
        EXPECT_EQ(dlg.WxComboBoxOption->IsEnabled(), s.option != nullptr);
        if (s.option)
            Choose(dlg.WxComboBoxOption, IndexOf(dlg.WxComboBoxOption, s.option));
        else
            EXPECT_EQ(dlg.WxStaticTextOption->GetLabel(), "No Options");
        Choose(dlg.WxComboBoxSUT, IndexOf(dlg.WxComboBoxSUT, s.startup));
        ckoptEnabled = dlg.WxComboBoxCkOpt->IsEnabled();
        if (s.ckopt)
            Choose(dlg.WxComboBoxCkOpt, IndexOf(dlg.WxComboBoxCkOpt, s.ckopt));
        view = dlg.WxStaticTextFuseBitView->GetLabel();
        ClickButton(dlg.WxBitmapButtonOk);
        EXPECT_FALSE(dlg.IsModal());
    });
    ClickButton(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK));
    EXPECT_EQ(driver.opened, 1);
    EXPECT_TRUE(driver.messages.empty()) << driver.messages.front();
    EXPECT_TRUE(driver.others.empty());
    EXPECT_EQ(ckoptEnabled, s.ckopt != nullptr);
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), s.after[0]);
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), s.after[1]);
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), s.after[2]);
    EXPECT_TRUE(view.StartsWith("CKSEL0 = ")) << view;
}

INSTANTIATE_TEST_SUITE_P(
    Chips, ClockSettingTest,
    testing::Values(
        // 16 MHz crystal, full swing: the well-known FF / C9.
        Setting{"ATmega8", {"E1", "D9", "--"}, "External Crystal or Ceramic Resonator", "High frequency range",
                "16384 CK + 64 ms", "Oscillator swings full rail-to-rail (CKOPT = 0)", {"FF", "C9", "--"}},
        // Back to the 1 MHz internal RC with CKOPT unprogrammed.
        Setting{"ATmega8", {"FF", "C9", "--"}, "Internal RC Oscillator", "1 MHz", "6 CK + 64 ms",
                "Oscillator swings less than full rail-to-rail, lower power (CKOPT = 1)", {"E1", "D9", "--"}},
        // Crystal above 8 MHz, slowest start; CKDIV8 stays as it was.
        Setting{"ATmega328P", {"62", "D9", "FF"}, "External Crystal Oscillator", "8.0 MHz and up",
                "16384 CK/14 CK + 65 ms", nullptr, {"7F", "D9", "FF"}},
        Setting{"ATmega328P", {"FF", "DE", "FD"}, "Internal 128 kHz RC Oscillator", nullptr,
                "6 CK/14 CK + 4.1 ms", nullptr, {"D3", "DE", "FD"}},
        // Two CKSEL bits only: the others are left alone and nothing is missing.
        Setting{"ATtiny13", {"6A", "FF", "--"}, "Internal RC Oscillator", "4.8 MHz", "14 CK + 64 ms", nullptr,
                {"69", "FF", "--"}}),
    [](const testing::TestParamInfo<Setting>& info) {
        return std::string(info.param.chip) + "_" + std::to_string(info.index);
    });

TEST_F(ClockDialogTest, OkRemindsOfEachMissingChoiceInTurn)
{
    Open();
    Select("ATmega8");
    // Internal RC with SUT = 11 selects nothing: the lists open empty.
    SetBoxes("F4", "D9", "");
    std::vector<bool> pictures;
    ClockDriver driver([&](CClockConfigDlg& dlg) {
        EXPECT_FALSE(dlg.WxErrorSource->IsShown());
        const auto ok = [&](wxStaticBitmap* picture) {
            ClickButton(dlg.WxBitmapButtonOk);
            EXPECT_TRUE(dlg.IsModal());
            pictures.push_back(picture->IsShown());
        };
        ok(dlg.WxErrorSource);
        Choose(dlg.WxComboBoxCkSource, 4);
        EXPECT_FALSE(dlg.WxErrorSource->IsShown()); // a choice hides its row's picture
        ok(dlg.WxErrorOption);
        Choose(dlg.WxComboBoxOption, 0);
        ok(dlg.WxErrorSUT);
        Choose(dlg.WxComboBoxSUT, 0);
        ok(dlg.WxErrorCkOpt);
        ClickButton(dlg.WxBitmapButtonCancel);
        EXPECT_FALSE(dlg.IsModal());
    });
    ClickButton(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK));
    const std::vector<wxString> want = {
        "Message: Please select a proper \"Main AVR Clock Source\" ",
        "Message: Please select a proper \"Frequency range\" ",
        "Message: Please select a proper \"Start-up Time\"",
        "Message: Please select a proper \"Oscillator Option\"",
    };
    EXPECT_EQ(driver.messages, want);
    EXPECT_EQ(pictures, std::vector<bool>(4, true));
    // Cancel leaves the boxes as they were, though the bits were set.
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "F4");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "D9");
}

// The dialog opens on the source, option, start-up time and CKDIV8 that the
// boxes select, shows the clock they make (divided where CKDIV8 is
// programmed), and sets CKDIV8; ATtiny26's PLL clock can be chosen.
TEST_F(ClockDialogTest, OpensOnTheCurrentClockAndSetsCkdiv8)
{
    Open();
    Select("ATmega328P");
    SetBoxes("62", "D9", "FF");
    {
        ClockDriver driver([&](CClockConfigDlg& dlg) {
            EXPECT_EQ(dlg.WxComboBoxCkSource->GetStringSelection(), "Internal RC Oscillator 8 MHz");
            EXPECT_EQ(dlg.WxComboBoxSUT->GetStringSelection(), "6 CK/14 CK + 65 ms");
            EXPECT_TRUE(dlg.WxCheckCkDiv8->IsShown());
            EXPECT_TRUE(dlg.WxCheckCkDiv8->GetValue());
            // The line wraps at the lists' width.
            const auto clockLine = [&dlg] {
                wxString line = dlg.WxStaticTextClock->GetLabel();
                line.Replace("\n", " ");
                return line;
            };
            EXPECT_TRUE(clockLine().EndsWith("divided by 8 (CKDIV8) = 1 MHz")) << clockLine();
            dlg.WxCheckCkDiv8->SetValue(false);
            wxCommandEvent tick(wxEVT_CHECKBOX, dlg.WxCheckCkDiv8->GetId());
            tick.SetEventObject(dlg.WxCheckCkDiv8);
            dlg.WxCheckCkDiv8->GetEventHandler()->ProcessEvent(tick);
            EXPECT_EQ(clockLine(), "Clock: Internal RC Oscillator 8 MHz, start-up 6 CK/14 CK + 65 ms");
            ClickButton(dlg.WxBitmapButtonOk);
        });
        ClickButton(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK));
        EXPECT_TRUE(driver.messages.empty());
        EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E2");
    }

    Select("ATtiny26");
    SetBoxes("E1", "F7", "");
    ClockDriver pll([&](CClockConfigDlg& dlg) {
        EXPECT_EQ(dlg.WxComboBoxCkSource->GetStringSelection(), "Internal RC Oscillator");
        EXPECT_EQ(dlg.WxComboBoxOption->GetStringSelection(), "1 MHz");
        EXPECT_FALSE(dlg.WxCheckCkDiv8->IsShown()) << "the ATtiny26 has no CKDIV8";
        Choose(dlg.WxComboBoxCkSource, IndexOf(dlg.WxComboBoxCkSource, "PLL Clock (from the internal RC oscillator)"));
        Choose(dlg.WxComboBoxSUT, 2);
        Choose(dlg.WxComboBoxCkOpt, 1);
        EXPECT_NE(dlg.WxStaticTextFuseBitView->GetLabel().Find("PLLCK = 0"), wxNOT_FOUND);
        ClickButton(dlg.WxBitmapButtonOk);
    });
    ClickButton(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK));
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "61");
}

TEST_F(ClockDialogTest, HelpButtonsExplainTheirRow)
{
    Open();
    Select("ATmega328P");
    ClockDriver driver([&](CClockConfigDlg& dlg) {
        Choose(dlg.WxComboBoxCkSource, IndexOf(dlg.WxComboBoxCkSource, "External Crystal Oscillator"));
        Choose(dlg.WxComboBoxOption, 1);
        ClickButton(dlg.WxButtonCkSourceHlp);
        ClickButton(dlg.WxButtonOptionHlp);
        ClickButton(dlg.WxButtonCkOptHlp);
    });
    ClickButton(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK));
    ASSERT_EQ(driver.messages.size(), 3u);
    EXPECT_TRUE(driver.messages[0].StartsWith("Help: Where the chip takes its clock from."));
    EXPECT_TRUE(driver.messages[0].EndsWith("Chosen: External Crystal Oscillator"));
    EXPECT_NE(driver.messages[1].Find("> 0.9 - 3.0 MHz"), wxNOT_FOUND) << driver.messages[1];
    EXPECT_EQ(driver.messages[2], "Help: This chip or clock source has no oscillator option (CKOPT).");
}

struct StopCase
{
    const char* label;
    const char* clock; // replaces ATmega328P's CLOCK element
    const char* low;
    const char* message;
};

class ClockStopTest : public ClockDialogTest, public testing::WithParamInterface<StopCase>
{
};

TEST_P(ClockStopTest, ClockButtonSaysWhyAndOpensNothing)
{
    const StopCase& c = GetParam();
    Open([&](std::string chips) {
        const std::string name = "<NAME>ATmega328P</NAME>";
        const size_t at = chips.find("<CLOCK>", chips.find(name));
        chips.replace(at, chips.find("</CLOCK>", at) + 8 - at, c.clock);
        return chips;
    });
    Select("ATmega328P");
    SetBoxes(c.low, "D9", "FF");
    ClockDriver driver([](CClockConfigDlg&) {});
    ClickButton(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK));
    EXPECT_EQ(driver.opened, 0);
    EXPECT_EQ(driver.messages, std::vector<wxString>{c.message});
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), c.low);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockStopTest,
    testing::Values(
        StopCase{"NoClockConfiguration", "<CLOCK>0</CLOCK>", "62",
                 "Message: There is no clock configuration for this chip: set its clock bits with Bit Details."},
        StopCase{"UnknownClockSystem", "<CLOCK>99</CLOCK>", "62", "Message: Error Loading clock system with id=99"},
        StopCase{"InvalidLowBox", "<CLOCK>3</CLOCK>", "--", "Error: Invalid Value for Low Fuse Byte !"}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.label; });
}

namespace
{
// The dialog on its own, with layouts that lack CKOPT and a source that
// offers it.
TEST(ClockConfigDlgAlone, MissingBitsAreNamedAndTheOthersStillSet)
{
    testenv::ScopedCwd cwd(testenv::DataDir()); // the dialog's pictures
    const std::string dir = testenv::MakeTempDir("clockdlg");
    testenv::WriteFile(dir + "/fuselayout.xml",
                       "<FUSELAYOUTS><LOWFUSE><LAYOUT id=\"1\">"
                       "<BIT position=\"0\" name=\"CKSEL0\"/><BIT position=\"1\" name=\"CKSEL1\"/>"
                       "<BIT position=\"2\" name=\"CKSEL2\"/><BIT position=\"3\" name=\"CKSEL3\"/>"
                       "<BIT position=\"4\" name=\"SUT0\"/><BIT position=\"5\" name=\"SUT1\"/>"
                       "</LAYOUT></LOWFUSE></FUSELAYOUTS>");
    testenv::WriteFile(dir + "/clocksystems.xml",
                       "<clock><clocksystem id=\"1\"><type name=\"Crystal\" image=\"crystal.png\" cksel=\"1-10\" option=\"-\">"
                       "<startuptime details=\"slow\" sut=\"10\" cksel0=\"1\"/>"
                       "<ckopt details=\"full swing\" value=\"0\"/></type></clocksystem></clock>");
    CFuseLayout low(0x00);
    ASSERT_TRUE(low.LoadLayout(1, FUSE_SECTION_LOW, dir + "/fuselayout.xml"));
    CFuseLayout high(0xFF);
    CFuseLayout ext(-1);
    auto* system = new CClockSystem;
    ASSERT_TRUE(system->Load(1, dir + "/clocksystems.xml"));

    frametest::DialogRecorder boxes;
    LogCapture log;
    {
        CClockConfigDlg dlg(nullptr);
        dlg.SetClockSystem(system);
        dlg.SetFuseLayouts(&low, &high, &ext);
        // The view shows the values from the start; they select nothing here.
        EXPECT_EQ(dlg.WxStaticTextFuseBitView->GetLabel(),
                  "CKSEL0 = 0\nCKSEL1 = 0\nCKSEL2 = 0\nCKSEL3 = 0\n\nSUT0 = 0\nSUT1 = 0\n\nCKOPT = 0");
        EXPECT_EQ(dlg.WxComboBoxCkSource->GetSelection(), wxNOT_FOUND);
        Choose(dlg.WxComboBoxCkSource, 0);
        EXPECT_EQ(dlg.WxComboBoxOption->GetString(0), "No Options");
        Choose(dlg.WxComboBoxSUT, 0);
        Choose(dlg.WxComboBoxCkOpt, 0);
        EXPECT_EQ(dlg.WxStaticTextFuseBitView->GetLabel(),
                  "CKSEL0 = 1\nCKSEL1 = 1\nCKSEL2 = 0\nCKSEL3 = 1\n\nSUT0 = 0\nSUT1 = 1\n\nCKOPT = 0");
        dlg.SetCKSEL(4, true);
        dlg.SetSUT(2, true);
        dlg.SetCKSEL(-1, true);
    }
    // "1-10": CKSEL3 = 1, CKSEL2 left, CKSEL1 = 1, CKSEL0 = 0, then the
    // start-up time sets SUT = 10 and CKSEL0 = 1.
    EXPECT_EQ(low.GetValue(), 0x2B);
    EXPECT_EQ(high.GetValue(), 0xFF);
    EXPECT_EQ(ext.GetValue(), -1);
    EXPECT_EQ(boxes.Shown(), std::vector<wxString>{"Message: Cannot find bit \"ckopt\" in any Fuse Byte"});
    std::vector<std::string> errors;
    for (const LogCapture::Record& r : log.records)
        if (r.level == wxLOG_Error)
            errors.push_back(r.text);
    EXPECT_EQ(errors, (std::vector<std::string>{"ClockConfigDlg::SetCKSEL - i cannot be more than 3",
                                                "CClockConfigDlg::SetSUT - i cannot be more than 1",
                                                "ClockConfigDlg::SetCKSEL - i cannot be more than 3"}));
}
}
