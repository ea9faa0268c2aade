#include "tools/AccelPlot.h"

#include <vector>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

const wxColour AccelPlot::kAxisColours[3] = {wxColour(200, 30, 30), wxColour(20, 140, 40), wxColour(30, 70, 210)};

namespace
{
constexpr int kTop = 64;     // 1 g up
constexpr int kBottom = -62; // 1 g down
}

AccelPlot::AccelPlot(wxWindow* parent, wxWindowID id, const AccelHistory& history, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, size, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE), m_history(history)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(size);
    Bind(wxEVT_PAINT, &AccelPlot::OnPaint, this);
}

void AccelPlot::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(wxColour(60, 60, 60));

    const int left = dc.GetTextExtent("-62").x + 8;
    const int legendHeight = dc.GetCharHeight() + 6;
    const int right = size.x - 6;
    const int top = 6;
    const int bottom = size.y - legendHeight - 4;
    if (right <= left || bottom <= top)
        return;
    auto yOf = [&](int value) { return bottom - (value - kBottom) * (bottom - top) / (kTop - kBottom); };

    // Grid lines at +1 g, 0 and -1 g.
    for (int value : {kTop, 0, kBottom})
    {
        dc.SetPen(wxPen(value == 0 ? wxColour(150, 150, 150) : wxColour(215, 215, 215)));
        dc.DrawLine(left, yOf(value), right, yOf(value));
        const wxString label = wxString::Format("%d", value);
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, left - extent.x - 4, yOf(value) - extent.y / 2);
    }

    const auto& samples = m_history.Samples();
    if (!samples.empty())
    {
        const double newest = samples.back().time;
        const double span = m_history.Span();
        for (int axis = 0; axis < 3; ++axis)
        {
            std::vector<wxPoint> points;
            points.reserve(samples.size());
            for (const auto& s : samples)
            {
                const int x = right - static_cast<int>((newest - s.time) / span * (right - left));
                points.emplace_back(x, yOf(s.value[axis]));
            }
            dc.SetPen(wxPen(kAxisColours[axis], 2));
            if (points.size() == 1)
                dc.DrawPoint(points[0]);
            else
                dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
    }

    // Legend below the plot.
    int x = left;
    const int y = size.y - legendHeight;
    static const char* const names[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
    {
        dc.SetPen(wxPen(kAxisColours[axis], 3));
        dc.DrawLine(x, y + legendHeight / 2, x + 18, y + legendHeight / 2);
        dc.SetTextForeground(kAxisColours[axis]);
        dc.DrawText(names[axis], x + 22, y + 2);
        x += 22 + dc.GetTextExtent(names[axis]).x + 16;
    }
    dc.SetTextForeground(wxColour(60, 60, 60));
    const wxString span = wxString::Format(_("last %d s"), static_cast<int>(m_history.Span()));
    dc.DrawText(span, right - dc.GetTextExtent(span).x, y + 2);
}
