#pragma once

#include <wx/gdicmn.h>

// Timing and opacity of the notification popup: a message stays at full
// opacity for a while, then fades out step by step until it is hidden.
class NotifyFade
{
public:
    static constexpr int kFullAlpha = 225;
    static constexpr int kDisplayMs = 3000;
    static constexpr int kStepMs = 100;
    static constexpr int kAlphaStep = 25;

    // What one timer tick asks of the window.
    struct Step
    {
        bool startStepping = false; // run the timer every kStepMs from now on
        bool hide = false;          // stop the timer and hide the window
        unsigned char opacity = 0;  // the window's new opacity
    };

    // A new message: full opacity, not fading.
    void Start();
    // One tick: the first ends the display time and already takes the first
    // fade step; each later tick takes one more.
    Step Next();

    bool IsFading() const { return m_nFading != 0; }
    int Alpha() const { return m_nAlpha; }

private:
    int m_nFading = 0;
    int m_nAlpha = kFullAlpha;
};

// Top-left corner of the popup: its right edge at the display's right edge,
// its bottom edge 64 pixels above the display's bottom.
wxPoint NotifyWindowPosition(const wxSize& display, const wxSize& window);
