#pragma once

#include <wx/panel.h>

#include "tools/AccelHistory.h"

// Live plot of the three axes over the history's span, newest at the right,
// one colour per axis with a legend. Draws its own background, so its
// colours do not depend on the theme.
class AccelPlot : public wxPanel
{
public:
    AccelPlot(wxWindow* parent, wxWindowID id, const AccelHistory& history, const wxSize& size);

    static const wxColour kAxisColours[3];

private:
    void OnPaint(wxPaintEvent& event);

    const AccelHistory& m_history;
};
