#include <gtest/gtest.h>

#include <functional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

#include "hex/SaveOptionDlg.h"
#include "support/ButtonClick.h"
#include "support/WaitFor.h"

namespace
{
using testenv::ClickButton;

// Shows the dialog for real and runs `answer` inside its modal loop.
int ShowAndAnswer(CSaveOptionDlg& dlg, std::function<void()> answer)
{
    dlg.CallAfter(answer);
    return dlg.ShowModal();
}
}

TEST(SaveOptionDlg, ControlsAtTheirPlaces)
{
    CSaveOptionDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Save What ?");
    EXPECT_EQ(dlg.GetSize(), wxSize(341, 242));

    const struct
    {
        int id;
        const char* label;
        wxPoint position;
        wxSize size;
    } controls[] = {
        {1001, "Save What ?", {8, 8}, {313, 153}},  {1002, "Flash Data", {24, 32}, {281, 17}},
        {1003, "EEPROM Data", {24, 56}, {281, 25}}, {1006, "OK", {120, 176}, {97, 25}},
        {1007, "Cancel", {224, 176}, {97, 25}},
    };
    for (const auto& c : controls)
    {
        wxWindow* w = dlg.FindWindow(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->GetLabel(), c.label) << c.id;
        EXPECT_EQ(w->GetPosition(), c.position) << c.id;
        EXPECT_EQ(w->GetSize(), c.size) << c.id;
    }
    EXPECT_TRUE(dlg.WxCheckFlash->GetValue());
}

TEST(SaveOptionDlg, CentredOnTheScreenNotOnItsParent)
{
    // A small parent in the top-left corner: centring on it would put the
    // dialog somewhere else than the middle of the screen.
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(120, 90));
    {
        CSaveOptionDlg dlg(parent);
        const wxRect screen = wxDisplay(0u).GetClientArea();
        EXPECT_EQ(dlg.GetPosition(), wxPoint(screen.x + (screen.width - 341) / 2,
                                             screen.y + (screen.height - 242) / 2));
    }
    parent->Destroy();
}

TEST(SaveOptionDlg, ChipWithoutEEPROMGreysTheChoiceOut)
{
    CSaveOptionDlg dlg(nullptr);
    dlg.m_bHasEEPROM = false;
    bool enabled = true, ticked = true;
    const int result = ShowAndAnswer(dlg, [&] {
        enabled = dlg.WxCheckEEPROM->IsEnabled();
        ticked = dlg.WxCheckEEPROM->GetValue();
        ClickButton(dlg.WxButtonOk);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(ticked);
    EXPECT_TRUE(dlg.m_bFlash);
    EXPECT_FALSE(dlg.m_bEEPROM);
}

TEST(SaveOptionDlg, OkReportsTheTickedBoxes)
{
    const struct
    {
        bool flash, eeprom;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases)
    {
        CSaveOptionDlg dlg(nullptr);
        dlg.m_bHasEEPROM = true;
        bool startedTicked = false;
        const int result = ShowAndAnswer(dlg, [&] {
            startedTicked = dlg.WxCheckFlash->GetValue() && dlg.WxCheckEEPROM->GetValue() &&
                            dlg.WxCheckEEPROM->IsEnabled();
            dlg.WxCheckFlash->SetValue(c.flash);
            dlg.WxCheckEEPROM->SetValue(c.eeprom);
            ClickButton(dlg.WxButtonOk);
        });
        EXPECT_TRUE(startedTicked);
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(dlg.m_bFlash, c.flash);
        EXPECT_EQ(dlg.m_bEEPROM, c.eeprom);
    }
}

TEST(SaveOptionDlg, CancelAndCloseBoxLeaveTheOutputsUnset)
{
    for (bool useCloseBox : {false, true})
    {
        CSaveOptionDlg dlg(nullptr);
        dlg.m_bHasEEPROM = true;
        const int result = ShowAndAnswer(dlg, [&] {
            if (useCloseBox)
                dlg.Close();
            else
                ClickButton(dlg.WxButtonCancel);
        });
        EXPECT_EQ(result, wxID_CANCEL) << useCloseBox;
        EXPECT_FALSE(dlg.m_bFlash);
        EXPECT_FALSE(dlg.m_bEEPROM);
    }
}

// Enter on a focused check box presses OK as it does elsewhere in the
// dialog; it does not toggle the box (the toolkit's own habit).
TEST(SaveOptionDlg, EnterOnACheckBoxPressesOk)
{
    CSaveOptionDlg dlg(nullptr);
    dlg.m_bHasEEPROM = true;
    const int result = ShowAndAnswer(dlg, [&] {
        ASSERT_TRUE(testenv::WaitFor([&] { return dlg.IsShownOnScreen(); }));
        dlg.WxCheckEEPROM->SetFocus();
        ASSERT_TRUE(testenv::WaitFor([&] { return dlg.WxCheckEEPROM->HasFocus(); }));
        // Without a window manager the keys go to the window under the pointer.
        wxUIActionSimulator user;
        user.MouseMove(dlg.GetScreenRect().GetPosition() + wxPoint(4, 4));
        user.Char(WXK_RETURN);
        // A key that did not end the dialog: end it, so the test can say so.
        if (!testenv::WaitFor([&] { return !dlg.IsModal(); }))
            ClickButton(dlg.WxButtonCancel);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(dlg.WxCheckEEPROM->GetValue()) << "Enter toggled the box";
    EXPECT_TRUE(dlg.m_bEEPROM);
}
