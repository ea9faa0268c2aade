#include "misc/NotifyFade.h"

void NotifyFade::Start()
{
    m_nFading = 0;
    m_nAlpha = kFullAlpha;
}

NotifyFade::Step NotifyFade::Next()
{
    Step step;
    if (m_nFading == 0)
    {
        m_nFading = 1;
        step.startStepping = true;
    }
    m_nAlpha -= kAlphaStep;
    if (m_nAlpha <= 0)
        step.hide = true;
    step.opacity = static_cast<unsigned char>(m_nAlpha & 0xFF);
    return step;
}

wxPoint NotifyWindowPosition(const wxSize& display, const wxSize& window)
{
    return wxPoint(display.x - window.x, display.y - window.y - 64);
}
