// The About box: its texts in order, its picture, links through the browser
// hook, and both ways of ending it.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "misc/AboutDlg.h"
#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"
#include "support/BrowserRecorder.h"
#include "support/ButtonClick.h"
#include "support/TestEnv.h"
#include "support/WaitFor.h"
#include "VornixVersion.h"

namespace
{
class AboutDlg : public testing::Test
{
protected:
    testenv::ScopedCwd m_cwd{testenv::DataDir()};
    CAboutDlg m_dialog{nullptr, -1, "Title"};
};

TEST_F(AboutDlg, PictureOnTopThenTheTextsInOrder)
{
    EXPECT_EQ(m_dialog.GetTitle(), "About Vornix AVR");
    wxSizer* sizer = m_dialog.GetSizer();
    // The picture, 13 texts, 2 links, the line and the button.
    ASSERT_EQ(sizer->GetItemCount(), 18u);
    EXPECT_EQ(sizer->GetItem(size_t(0))->GetWindow(), m_dialog.WxImage);
    EXPECT_EQ(m_dialog.WxImage->GetId(), 4003);
    EXPECT_FALSE(m_dialog.WxImage->LoadFailed());
    EXPECT_EQ(m_dialog.WxImage->GetToolTipText(), "Click To Log On ...");

    const struct
    {
        int id;
        wxString text;
    } texts[] = {
        {1028, "About"},
        {1029, "Vornix - AVR is an Easy To Use GUI Software for Programming\n AVR Microcontrollers. "
               "It can drive a USBasp Compatible Hardware."},
        {1030, "Written By"},
        {1033, "Web"},
        {1034, "For Latest Versions and Other Microcontroller Related Stuffs Please Visit."},
        {1036, "Hardware"},
        {1037, "USBasp is Easy to Build USB Programmer for AVR Microcontrollers."},
        {1039, "Support"},
        {1044, "Vornix - AVR v" VORNIX_VERSION},
    };
    int previous = 0;
    for (const auto& t : texts)
    {
        auto* label = dynamic_cast<wxStaticText*>(m_dialog.FindWindow(t.id));
        ASSERT_NE(label, nullptr) << t.id;
        EXPECT_EQ(label->GetLabel(), t.text) << t.id;
        // Sizer order follows the id order.
        const int at = sizer->GetChildren().IndexOf(sizer->GetItem(label));
        EXPECT_GT(at, previous) << t.id;
        previous = at;
    }
    EXPECT_EQ(m_dialog.WxHyperLinkCtrl1->GetURL(), kMakerHomePage);
    EXPECT_EQ(m_dialog.WxHyperLinkCtrl2->GetURL(), kUSBaspHomePage);
    EXPECT_EQ(m_dialog.WxHyperLinkCtrl1->GetToolTipText(), "Open In Browser ...");
    // Text and background are set together, so a dark theme stays readable.
    EXPECT_EQ(m_dialog.WxStaticText2->GetForegroundColour(), *wxBLACK);
    EXPECT_EQ(m_dialog.GetBackgroundColour(), *wxWHITE);
}

TEST_F(AboutDlg, LinksAndPictureOpenTheirAddresses)
{
    testenv::BrowserRecorder browser;
    for (wxHyperlinkCtrl* link : {m_dialog.WxHyperLinkCtrl1, m_dialog.WxHyperLinkCtrl2})
    {
        wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
        link->ProcessWindowEvent(event);
    }
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    m_dialog.WxImage->ProcessWindowEvent(click);
    const std::vector<wxString> expected = {kMakerHomePage, kUSBaspHomePage, kMakerHomePage};
    EXPECT_EQ(browser.opened, expected);
}

TEST_F(AboutDlg, OkEndsWithFourAndTheCloseBoxEndsTheLoopOnly)
{
    wxTheApp->CallAfter([this] { testenv::ClickButton(m_dialog.WxButton1); });
    EXPECT_EQ(m_dialog.ShowModal(), CAboutDlg::kOkCode);
    wxTheApp->CallAfter([this] { m_dialog.Close(); });
    EXPECT_EQ(m_dialog.ShowModal(), wxID_CANCEL);
    // Still there for its owner to destroy.
    EXPECT_FALSE(m_dialog.IsBeingDeleted());
}

// Keys as a user presses them: Return presses OK (it opens no link, though
// a link comes first in the dialog) and Escape is the close box.
TEST_F(AboutDlg, ReturnPressesOkAndEscapeCloses)
{
    testenv::BrowserRecorder browser;
    for (const int key : {WXK_RETURN, WXK_ESCAPE})
    {
        SCOPED_TRACE(key);
        wxTheApp->CallAfter([&] {
            EXPECT_TRUE(testenv::WaitFor([&] { return m_dialog.WxButton1->HasFocus(); }));
            // Without a window manager the keys go to the window under the pointer.
            wxUIActionSimulator user;
            user.MouseMove(m_dialog.GetScreenRect().GetPosition() + wxPoint(4, 4));
            user.Char(key);
            // A key that did not end the dialog: end it, so the test can say so.
            if (!testenv::WaitFor([&] { return !m_dialog.IsModal(); }))
                testenv::ClickButton(m_dialog.WxButton1);
        });
        EXPECT_EQ(m_dialog.ShowModal(), key == WXK_RETURN ? CAboutDlg::kOkCode : wxID_CANCEL);
    }
    EXPECT_TRUE(browser.opened.empty());
}
}
