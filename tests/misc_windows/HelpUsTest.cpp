// The donation appeal against a local server: the list shown and saved on
// success; on every failure the saved copy shown unchanged, or one neutral
// line; Close works from the start.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "misc/DonorsList.h"
#include "misc/HelpUs.h"
#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"
#include "support/BrowserRecorder.h"
#include "support/ButtonClick.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnv.h"

using testenv::HttpAnswer;
using testenv::LocalHttpServer;
using testenv::Utf16le;

namespace
{
const wxColour kTeal(0, 128, 128);
const wxColour kDarkRed(128, 0, 0);

class Appeal : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", testenv::MakeTempDir("cache").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_dialog)
            m_dialog->Destroy();
        wxTheApp->ProcessIdle();
        testenv::BlockDonorsServer();
        setenv("XDG_CACHE_HOME", (testenv::Home() + "/.cache").c_str(), 1);
    }

    // Opens the appeal against this answer and lets its timer run until the
    // list is handled (a generous bound keeps a fault from hanging the run).
    void OpenAgainst(const std::string& answer, bool wait = true)
    {
        m_server = std::make_unique<LocalHttpServer>(answer, answer.empty());
        setenv("VORNIX_DONORS_SERVER", m_server->Address().c_str(), 1);
        m_dialog = new HelpUs(nullptr);
        for (int i = 0; wait && i < 3000 && !m_dialog->DonorsHandled(); ++i)
        {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
    }

    static std::string CacheBytes()
    {
        std::ifstream file(DonorsCachePath().fn_str(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    testenv::ScopedCwd m_cwd{testenv::DataDir()};
    std::unique_ptr<LocalHttpServer> m_server;
    HelpUs* m_dialog = nullptr;
};

TEST_F(Appeal, LayoutTextsAndButtons)
{
    OpenAgainst(HttpAnswer("404 Not Found", ""));
    EXPECT_EQ(m_dialog->GetTitle(), "Help Us !");
    EXPECT_FALSE(m_dialog->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(m_dialog->GetSizer()->GetItem(size_t(0))->GetWindow(), m_dialog->WxImage);
    EXPECT_FALSE(m_dialog->WxImage->LoadFailed());
    EXPECT_EQ(m_dialog->WxImage->GetBackgroundColour(), *wxBLACK);
    EXPECT_EQ(m_dialog->WxButtonDonate->GetLabel(), "Donate with Paypal !");
    EXPECT_EQ(m_dialog->WxButtonFB->GetLabel(), "Visit Facebook Page");
    EXPECT_EQ(m_dialog->WxCloseButton->GetId(), 1009);

    testenv::BrowserRecorder browser;
    testenv::ClickButton(m_dialog->WxButtonDonate);
    testenv::ClickButton(m_dialog->WxButtonFB);
    const std::vector<wxString> expected = {LocalPageURL("donate.htm"), kMakerFanPage};
    EXPECT_EQ(browser.opened, expected);
}

TEST_F(Appeal, AListThatArrivesIsShownAndSaved)
{
    OpenAgainst(HttpAnswer("200 OK", Utf16le(u"Ana Lima\r\nŁukasz\r\n")));
    ASSERT_TRUE(m_dialog->DonorsHandled());
    EXPECT_EQ(m_dialog->WxMemoDonors->GetValue(), wxString::FromUTF8("Ana Lima\nŁukasz\n"));
    EXPECT_EQ(m_dialog->WxMemoDonors->GetForegroundColour(), kTeal);
    EXPECT_TRUE(m_dialog->WxCloseButton->IsEnabled());
    EXPECT_EQ(CacheBytes(), "Ana Lima\nŁukasz\n");
}

TEST_F(Appeal, EveryFailureShowsTheSavedCopyAndLeavesIt)
{
    ASSERT_TRUE(SaveDonorsCache(wxString::FromUTF8("Bo\nŽofia\n")));
    const std::string saved = CacheBytes();
    const struct
    {
        const char* name;
        std::string answer;
    } failures[] = {
        {"not found", HttpAnswer("404 Not Found", "<html>gone</html>")},
        {"redirect with a page", HttpAnswer("301 Moved", "<html>moved</html>\n", "Location: /x\r\n")},
        {"huge body", HttpAnswer("200 OK", std::string(70000, 'a'))},
        {"not a list", HttpAnswer("200 OK", "<html>\n<body>hello</body>\n</html>\n")},
        {"a page without line ends", HttpAnswer("200 OK", "<!DOCTYPE html><html><body>Moved</body></html>")},
        {"a length with letters", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n" + Utf16le(u"Ana\r\nBo\r\n")},
    };
    for (const auto& f : failures)
    {
        OpenAgainst(f.answer);
        ASSERT_TRUE(m_dialog->DonorsHandled()) << f.name;
        EXPECT_EQ(m_dialog->WxMemoDonors->GetValue(), wxString::FromUTF8("Bo\nŽofia\n")) << f.name;
        EXPECT_EQ(m_dialog->WxMemoDonors->GetForegroundColour(), kDarkRed) << f.name;
        // The text itself is drawn so, not only the control's colour set.
        wxTextAttr drawn;
        ASSERT_TRUE(m_dialog->WxMemoDonors->GetStyle(1, drawn)) << f.name;
        EXPECT_EQ(drawn.GetTextColour(), kDarkRed) << f.name;
        EXPECT_EQ(m_dialog->WxMemoDonors->GetBackgroundColour(), *wxWHITE) << f.name;
        EXPECT_EQ(CacheBytes(), saved) << f.name;
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

TEST_F(Appeal, WithoutASavedCopyOneNeutralLineAndNoBox)
{
    OpenAgainst(HttpAnswer("404 Not Found", ""));
    ASSERT_TRUE(m_dialog->DonorsHandled());
    EXPECT_EQ(m_dialog->WxMemoDonors->GetValue(),
              "Connecting to Server ...\n  Connected !\nOpening remote file ...\n  Error !\n"
              "The list of donors is not available now.");
    EXPECT_FALSE(std::filesystem::exists(DonorsCachePath().utf8_string()));
}

TEST_F(Appeal, CloseWorksAtOnceWhileTheServerIsSilent)
{
    ASSERT_TRUE(SaveDonorsCache("Bo\n"));
    OpenAgainst("", false);
    while (m_server->LastRequestLine().empty())
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    EXPECT_FALSE(m_dialog->DonorsHandled());
    EXPECT_TRUE(m_dialog->WxCloseButton->IsEnabled());
    m_dialog->Show();
    testenv::ClickButton(m_dialog->WxCloseButton);
    EXPECT_FALSE(m_dialog->IsShown());
    const wxString shown = m_dialog->WxMemoDonors->GetValue();
    EXPECT_TRUE(shown.StartsWith("Connecting to Server ...")) << shown;
    // Nothing more happens after closing.
    for (int i = 0; i < 20; ++i)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    EXPECT_EQ(m_dialog->WxMemoDonors->GetValue(), shown);
    EXPECT_FALSE(m_dialog->DonorsHandled());
    EXPECT_EQ(CacheBytes(), "Bo\n");
}
}
