#include <gtest/gtest.h>

#include "misc/NotifyFade.h"

TEST(NotifyFade, CornerOfA1280By1024Display)
{
    EXPECT_EQ(NotifyWindowPosition(wxSize(1280, 1024), wxSize(320, 64)), wxPoint(960, 896));
}

TEST(NotifyFade, EightVisibleStepsThenHidden)
{
    NotifyFade fade;
    fade.Start();
    const NotifyFade::Step first = fade.Next();
    EXPECT_TRUE(first.startStepping);
    EXPECT_EQ(first.opacity, 200);
    for (int alpha = 175; alpha > 0; alpha -= 25)
    {
        const NotifyFade::Step step = fade.Next();
        EXPECT_FALSE(step.startStepping);
        EXPECT_FALSE(step.hide);
        EXPECT_EQ(step.opacity, alpha);
    }
    const NotifyFade::Step last = fade.Next();
    EXPECT_TRUE(last.hide);
    EXPECT_EQ(last.opacity, 0);

    // A new message starts over at full opacity.
    fade.Start();
    EXPECT_FALSE(fade.IsFading());
    EXPECT_EQ(fade.Alpha(), 225);
    EXPECT_TRUE(fade.Next().startStepping);
}
