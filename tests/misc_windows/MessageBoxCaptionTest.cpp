// A box captioned "Message" shows the caption on the screen, as every other
// box shows its own; the window system is asked, not the toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/msgdlg.h>
#include <wx/regex.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "misc/MessageBoxCaption.h"
#include "support/WaitFor.h"

namespace
{
// The window tree of the X server, one line per window with its name.
wxString WindowTree()
{
    wxArrayString output, errors;
    wxExecute("xwininfo -root -tree", output, errors, wxEXEC_SYNC);
    wxString text;
    for (const wxString& line : output)
        text += line + "\n";
    return text;
}

// A window of this program: its name and where it is on the screen.
struct ShownWindow
{
    wxString line;
    wxString name;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<ShownWindow> OurWindows()
{
    const wxRegEx window("0x[0-9a-f]+ (\"([^\"]*)\"|\\(has no name\\)): \\(\"misc_window_tests\"[^)]*\\)  "
                         "([0-9]+)x([0-9]+)\\+-?[0-9]+\\+-?[0-9]+  \\+(-?[0-9]+)\\+(-?[0-9]+)");
    std::vector<ShownWindow> windows;
    for (const wxString& line : wxSplit(WindowTree(), '\n'))
    {
        if (!window.Matches(line))
            continue;
        ShownWindow w;
        w.line = wxString(line).Trim(false);
        w.name = window.GetMatch(line, 2);
        long v[4] = {};
        for (int k = 0; k < 4; ++k)
            window.GetMatch(line, 3 + k).ToLong(&v[k]);
        w.width = int(v[0]);
        w.height = int(v[1]);
        w.x = int(v[2]);
        w.y = int(v[3]);
        windows.push_back(w);
    }
    return windows;
}

// Shows a real box with the caption and returns the name its window has on
// the screen; closes it with Escape.
wxString ShownTitle(const wxString& caption)
{
    std::vector<wxString> before;
    for (const ShownWindow& w : OurWindows())
        before.push_back(w.line);
    wxString title = "(no box found)";
    wxTheApp->CallAfter([&] {
        ShownWindow box;
        testenv::WaitFor([&] {
            for (const ShownWindow& w : OurWindows())
            {
                if (std::find(before.begin(), before.end(), w.line) != before.end() || w.width < 50 || w.height < 50)
                    continue;
                box = w;
                // The caption may come a moment after the window.
                if (w.name == caption)
                    return true;
            }
            return false;
        });
        title = box.name;
        // Without a window manager keys go to the window under the pointer.
        wxUIActionSimulator user;
        user.MouseMove(box.x + box.width / 2, box.y + box.height / 2);
        user.Char(WXK_ESCAPE);
    });
    wxMessageBox("The chip was backed up", caption, wxOK | wxCENTRE);
    return title;
}

TEST(MessageBoxCaption, MessageBoxesShowTheirCaption)
{
    KeepMessageBoxCaptions();
    for (const char* caption : {"Message", "Please Confirm"})
        EXPECT_EQ(ShownTitle(caption), caption);
}
}
