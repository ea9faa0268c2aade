// The main window's side of the appeal and the About box: the popup timer
// shows the appeal on its start, the commands and the banner open what they
// should.
#include "FrameFixture.h"

#include <wx/confbase.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include "misc/AboutDlg.h"
#include "misc/HelpUs.h"
#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"
#include "settings/ConfigStore.h"
#include "support/BrowserRecorder.h"
#include "support/LocalHttpServer.h"

namespace frametest
{
namespace
{
// Answers a modal dialog of type T and keeps its parent and style.
template <class T>
class CaptureDialog : public wxExpectModalBase<T, CaptureDialog<T>>
{
public:
    CaptureDialog(int answer, wxWindow** parent, long* style)
        : m_answer(answer), m_parent(parent), m_style(style)
    {
    }

protected:
    int OnInvoked(T* dialog) const override
    {
        *m_parent = dialog->GetParent();
        *m_style = dialog->GetWindowStyleFlag();
        return m_answer;
    }

private:
    int m_answer;
    wxWindow** m_parent;
    long* m_style;
};

class AppealWindow : public FrameTest
{
protected:
    void SetUp() override
    {
        Build(kThreeChips);
        // The appeal fetches its list from a server that has none.
        setenv("VORNIX_DONORS_SERVER", m_server.Address().c_str(), 1);
    }
    void TearDown() override
    {
        testenv::BlockDonorsServer();
        FrameTest::TearDown();
    }
    void PopupTick()
    {
        wxTimerEvent tick(*frame->PopupTimer());
        frame->ProcessWindowEvent(tick);
    }

private:
    testenv::LocalHttpServer m_server{testenv::HttpAnswer("404 Not Found", "")};
};

TEST_F(AppealWindow, ShownOnTheStartItWaitsForThenCountingStartsOver)
{
    EXPECT_TRUE(frame->PopupTimer()->IsRunning());
    {
        // RunCount is 1 after the first start, the interval 999: no appeal.
        DialogRecorder none;
        PopupTick();
        EXPECT_TRUE(none.Shown().empty());
        EXPECT_FALSE(frame->PopupTimer()->IsRunning());
        EXPECT_EQ(frame->GetRunCount(), 1);
    }

    frame->SetPopupFreq(1);
    wxWindow* parent = nullptr;
    long style = 0;
    wxTEST_DIALOG(PopupTick(), CaptureDialog<HelpUs>(wxID_CANCEL, &parent, &style));
    EXPECT_EQ(parent, frame);
    EXPECT_FALSE(style & wxSTAY_ON_TOP);
    EXPECT_EQ(frame->GetRunCount(), 0);
    EXPECT_EQ(OpenConfigStore()->ReadLong("/State/RunCount", -1), 0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3), "N:000000 RC:0 F:1");
}

TEST_F(AppealWindow, AboutOpensOverTheMainWindowAndNotOnTop)
{
    wxWindow* parent = nullptr;
    long style = 0;
    wxTEST_DIALOG(Command(ID_MNU_ABOUT), CaptureDialog<CAboutDlg>(CAboutDlg::kOkCode, &parent, &style));
    EXPECT_EQ(parent, frame);
    EXPECT_FALSE(style & wxSTAY_ON_TOP);
    EXPECT_TRUE(style & wxCAPTION);
    EXPECT_TRUE(style & wxCLOSE_BOX);
}

TEST_F(AppealWindow, BannerDonateAndWebCommandsOpenTheirAddresses)
{
    testenv::BrowserRecorder browser;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(Control<wxImageCtrl>(frame, ID_WXBANNER));
    Control<wxImageCtrl>(frame, ID_WXBANNER)->ProcessWindowEvent(click);
    Command(ID_TOOL_DONATE);
    Command(ID_TOOL_FAN_PAGE);
    Command(ID_MNU_USBASP_WEB);
    Command(ID_MNU_HELP_INDEX);
    const std::vector<wxString> expected = {kMakerHomePage, LocalPageURL("donate.htm"),
                                            kMakerFanPage, kUSBaspHomePage,
                                            LocalPageURL("Help/Help.htm")};
    EXPECT_EQ(browser.opened, expected);
    EXPECT_TRUE(LocalPageURL("donate.htm").StartsWith("file:///"));
    EXPECT_EQ(LocalPageURL("donate.htm").Find('\\'), wxNOT_FOUND);

    EXPECT_FALSE(Control<wxImageCtrl>(frame, ID_WXBANNER)->LoadFailed());
    EXPECT_EQ(Control<wxImageCtrl>(frame, ID_WXBANNER)->GetToolTipText(), "Click To Log On ...");
    EXPECT_EQ(Control<wxImageCtrl>(frame, ID_WXBANNER)->GetId(), 4001);
}
}
}
