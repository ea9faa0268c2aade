#include "FilesFixture.h"

#include <filesystem>

#include <wx/evtloop.h>

#include "app/PICProgApp.h"
#include "misc/NotifyWindow.h"

namespace filestest
{
namespace
{
class Notify : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        popup = new NotifyWindow(frame, -1, "Notification");
    }

    void Tick()
    {
        wxTimerEvent tick(const_cast<wxTimer&>(popup->GetTimer()));
        popup->ProcessWindowEvent(tick);
    }

    NotifyWindow* popup = nullptr;
};

TEST_F(Notify, StartsHiddenInTheBottomRightCorner)
{
    EXPECT_FALSE(popup->IsShown());
    EXPECT_EQ(popup->GetTitle(), "Notification");
    EXPECT_EQ(popup->GetSize(), wxSize(320, 64));
    EXPECT_EQ(popup->GetBackgroundColour(), wxColour(190, 190, 255));
    for (long flag : {long(wxBORDER_NONE), long(wxSTAY_ON_TOP), long(wxFRAME_NO_TASKBAR)})
        EXPECT_TRUE(popup->HasFlag(flag)) << flag;
    EXPECT_FALSE(popup->HasFlag(wxCAPTION));
    const wxSize display = wxGetDisplaySize();
    EXPECT_EQ(popup->GetPosition(), wxPoint(display.x - 320, display.y - 64 - 64));
}

TEST_F(Notify, ShowsForThreeSecondsThenFadesInNineSteps)
{
    popup->ShowMessage("Files Reloaded");
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->GetMessage(), "Files Reloaded");
    EXPECT_TRUE(popup->GetTimer().IsRunning());
    EXPECT_TRUE(popup->GetTimer().IsOneShot());
    EXPECT_EQ(popup->GetTimer().GetInterval(), 3000);
    EXPECT_EQ(popup->GetFade().Alpha(), 225);

    for (int alpha = 200; alpha > 0; alpha -= 25)
    {
        Tick();
        EXPECT_EQ(popup->GetFade().Alpha(), alpha);
        EXPECT_TRUE(popup->IsShown()) << alpha;
        EXPECT_FALSE(popup->GetTimer().IsOneShot());
        EXPECT_EQ(popup->GetTimer().GetInterval(), 100);
    }
    Tick();
    EXPECT_FALSE(popup->IsShown());
    EXPECT_FALSE(popup->GetTimer().IsRunning());
}

TEST_F(Notify, ANewMessageStartsItsOwnThreeSeconds)
{
    popup->ShowMessage("first");
    Tick();
    Tick();
    popup->ShowMessage("second");
    EXPECT_EQ(popup->GetMessage(), "second");
    EXPECT_FALSE(popup->GetFade().IsFading());
    EXPECT_EQ(popup->GetFade().Alpha(), 225);
    EXPECT_TRUE(popup->GetTimer().IsOneShot());
    EXPECT_EQ(popup->GetTimer().GetInterval(), 3000);
}

TEST_F(Notify, AClickHidesIt)
{
    // The attention request for the main window works on the running event
    // loop. (Restoring a minimised window needs a window manager, which the
    // test display does not have.)
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    frame->Show();
    popup->ShowMessage("Files Reloaded");
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(popup);
    popup->ProcessWindowEvent(click);
    EXPECT_FALSE(popup->IsShown());
    // The fade goes on unseen.
    EXPECT_TRUE(popup->GetTimer().IsRunning());
    Tick();
    EXPECT_FALSE(popup->IsShown());
    EXPECT_TRUE(popup->GetFade().IsFading());
}

TEST_F(Notify, WorksWithoutItsIcon)
{
    popup->Destroy();
    std::filesystem::remove("Images");
    wxTEST_DIALOG(popup = new NotifyWindow(frame, -1, "Notification"),
                  ExpectMessage("Cannot load sound image file {notify.png}", "Error !", wxID_OK,
                                wxICON_ERROR | wxCENTRE));
    popup->ShowMessage("Files Reloaded");
    popup->Update();
    EXPECT_TRUE(popup->IsShown());
}

TEST_F(Notify, TheApplicationForwardsToItsPopup)
{
    ProgramApp program(frame);
    NotifyWindow* own = program.App().GetNotifyWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetParent(), frame);
    EXPECT_EQ(own->GetTitle(), "Notification");
    program.App().ShowNotification("hello");
    EXPECT_TRUE(own->IsShown());
    EXPECT_EQ(own->GetMessage(), "hello");
    // The popup goes with the main window and the application lets go of it.
    DestroyFrame();
    EXPECT_EQ(program.App().GetNotifyWindow(), nullptr);
    program.App().ShowNotification("after");
}
}
}
