// The picture control: BMP pictures only, two log records for a failure,
// a click opens the maker's web site.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"
#include "support/BrowserRecorder.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace
{
class ImageCtrl : public testing::Test
{
protected:
    void TearDown() override { m_frame->Destroy(); }

    testenv::ScopedCwd m_cwd{testenv::DataDir()};
    wxFrame* m_frame = new wxFrame(nullptr, wxID_ANY, "pictures");
    wxImageCtrl* m_image = new wxImageCtrl(m_frame, 4003, wxPoint(0, 0), wxSize(400, 64));
};

TEST_F(ImageCtrl, ShowsTheErrorUntilABitmapLoads)
{
    EXPECT_TRUE(m_image->LoadFailed());
    m_image->SetImage("./Data/commctrl.dll");
    EXPECT_FALSE(m_image->LoadFailed());
    EXPECT_EQ(m_image->Picture().GetSize(), wxSize(400, 64));
}

TEST_F(ImageCtrl, AFailedLoadIsLoggedTwiceAndShownAsTheError)
{
    m_image->SetImage("./Data/commctrl.dll");
    // Missing, and a PNG picture where a BMP one is expected.
    for (const char* path : {"./Data/absent.dll", "./Data/emulator.dll"})
    {
        LogCapture log;
        m_image->SetImage(path);
        EXPECT_TRUE(m_image->LoadFailed()) << path;
        ASSERT_EQ(log.records.size(), 2u) << path;
        EXPECT_EQ(log.records[0].level, wxLOG_Error);
        EXPECT_EQ(log.records[0].text, "wxImageCtrl::SetImage Says : Can't Load Bitmap file !");
        EXPECT_EQ(log.records[1].level, wxLOG_Error);
        EXPECT_EQ(log.records[1].text, path);
    }
}

TEST_F(ImageCtrl, AClickOpensTheMakersSite)
{
    testenv::BrowserRecorder browser;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(m_image);
    m_image->ProcessWindowEvent(click);
    EXPECT_EQ(browser.opened, std::vector<wxString>{kMakerHomePage});
}
}
