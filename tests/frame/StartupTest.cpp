/*
 * Checks what the program does around opening its main window: the splash screen, a missing sound
 * file, and the title, style and size of the window the application creates itself. The tests call
 * Build first and then use the static functions of PICProgFrmApp, or watch the dialog that Build
 * raises.
 */
#include "FrameFixture.h"

#include <filesystem>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/splash.h>

#include "app/PICProgApp.h"

namespace frametest
{
namespace
{
class Startup : public FrameTest
{
};

TEST_F(Startup, SplashShowsThePictureCentredAndTimesOut)
{
    Build(kThreeChips);
    wxSplashScreen* splash = PICProgFrmApp::ShowSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->GetSplashStyle(), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT);
    EXPECT_EQ(splash->GetTimeout(), 4000);
    EXPECT_EQ(splash->GetParent(), nullptr);
    EXPECT_TRUE(splash->HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(splash->HasFlag(wxFRAME_NO_TASKBAR));
    // Destroying a top-level window only schedules its deletion; the idle pass deletes it before
    // the test ends.
    splash->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(Startup, NoSplashWithoutItsPictureAndNothingReported)
{
    Build(kThreeChips);
    std::filesystem::remove("Data/emulator.dll");
    // Created after Build, so the count covers the ShowSplash call and not the building of the
    // window.
    LogRecorder quiet;
    EXPECT_EQ(PICProgFrmApp::ShowSplash(), nullptr);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(Startup, MissingSoundIsReportedAndTheWindowStillOpens)
{
    wxString message;
    wxString caption;
    long style = 0;
    wxTEST_DIALOG(Build(kThreeChips, false), CaptureMessage(&message, &caption, &style));
    EXPECT_EQ(message, "Cannot load sound file {auto_reload.wav}");
    EXPECT_EQ(caption, "Error !");
    EXPECT_TRUE(style & wxICON_ERROR);
    EXPECT_TRUE(style & wxCENTRE);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->HasReloadSound());
    EXPECT_EQ(frame->GetTitle(), "Vornix - AVR [NO FILES LOADED]");
}

TEST_F(Startup, MainWindowGetsItsOwnTitleAndTheFrameStyle)
{
    Build(kThreeChips);
    // Build has already made a frame. It goes first, so that the pointer can take the window under
    // test without losing the old one.
    DestroyFrame();
    frame = PICProgFrmApp::CreateMainWindow();
    EXPECT_EQ(frame->GetId(), 1);
    EXPECT_EQ(frame->GetName(), "frame");
    EXPECT_EQ(frame->GetTitle(), "Vornix - AVR [NO FILES LOADED]");
    for (long flag : {wxCAPTION, wxSYSTEM_MENU, wxMINIMIZE_BOX, wxMAXIMIZE_BOX, wxCLOSE_BOX,
                      wxRESIZE_BORDER})
        EXPECT_TRUE(frame->HasFlag(flag)) << flag;
    EXPECT_FALSE(frame->HasFlag(wxCLIP_CHILDREN));
    // Fitted to its contents, which is also its smallest size.
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
}
}
}
