/*
 * Builds the main window over chip lists that yield no chip and checks that it still opens, with
 * the commands and controls that need a chip disabled. Each row of kNoChips supplies one list;
 * SetUp hands it to Build, and both test bodies then run against the resulting frame. The first
 * reads the state the window shows, the second sends chip commands although their menu items are
 * disabled.
 */
#include "FrameFixture.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "frame/CommandRules.h"

namespace frametest
{
namespace
{
struct NoChipsCase
{
    const char* name;
    const char* chipsXml;  // nullptr: no file
    const char* reason;    // error the reader logs, or nullptr
};

// The last two lists have the right root but still give no chip. No specific reader error is
// looked for there, just the general message about disabled commands.
const NoChipsCase kNoChips[] = {
    {"missing", nullptr, "Cannot Load chips.xml\n"},
    {"not well-formed", "<CHIPLIST><CHIP>", "Cannot Load chips.xml\n"},
    {"wrong root", "<CHIPS><CHIP><NAME>x</NAME></CHIP></CHIPS>", "Invalid chips.xml filen\n"},
    {"comment first", "<CHIPLIST><!-- none --><CHIP><NAME>x</NAME></CHIP></CHIPLIST>", nullptr},
    {"empty list", "<CHIPLIST></CHIPLIST>", nullptr},
};

void PrintTo(const NoChipsCase& c, std::ostream* os) { *os << c.name; }

class NoChips : public FrameTest, public testing::WithParamInterface<NoChipsCase>
{
protected:
    void SetUp() override { Build(GetParam().chipsXml); }
};

TEST_P(NoChips, WindowOpensWithChipCommandsDisabled)
{
    const NoChipsCase& c = GetParam();
    EXPECT_EQ(frame->Session().Chips().GetCount(), 0u);
    EXPECT_EQ(frame->GetTitle(), "Vornix - AVR [NO FILES LOADED]");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Chip:");
    if (c.reason)
    {
        EXPECT_TRUE(log->Contains(wxLOG_Error, c.reason));
    }
    EXPECT_TRUE(log->Contains(wxLOG_Error, "No chip could be read from chips.xml: the commands "
                                           "that need a chip are disabled."));

    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(bar->GetMenu(bar->FindMenu("Chip"))->GetMenuItemCount(), 0u);

    Update();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
    {
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
        {
            if (item->IsSeparator() || item->IsSubMenu())
                continue;
            // The expected state comes from CommandNeedsChip and is checked in both directions: a
            // command that needs no chip must stay enabled, so a window that disabled everything
            // would fail too.
            EXPECT_EQ(item->IsEnabled(), !CommandNeedsChip(item->GetId())) << item->GetItemLabel();
        }
    }
    for (size_t i = 0; i < frame->GetToolBar()->GetToolsCount(); ++i)
    {
        const wxToolBarToolBase* tool = frame->GetToolBar()->GetToolByPos(i);
        EXPECT_EQ(tool->IsEnabled(), !CommandNeedsChip(tool->GetId())) << tool->GetLabel();
    }
    EXPECT_FALSE(Control<wxButton>(frame, ID_WXBUTTONREADFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxButton>(frame, ID_WXBUTTONWRITEFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxBitmapButton>(frame, ID_WXBITMAPBUTTONCONFIGURECLOCK)->IsEnabled());
    EXPECT_FALSE(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxButton>(frame, ID_WXBUTTONLFDETAIL)->IsEnabled());
    EXPECT_FALSE(Control<wxPanel>(frame, ID_WXEEPROMPAGE)->IsEnabled());
}

// Commands arriving anyway (a stale accelerator, a script) must not touch
// a chip that is not there.
TEST_P(NoChips, ChipCommandsDoNothing)
{
    DialogRecorder dialogs;
    for (int id : {ID_TOOL_CHIP_INFO, ID_MNU_READ_ALL, ID_MNU_WRITE_ALL, ID_MNU_CHIP_ERASE,
                   ID_MNU_READ_FUSES, ID_MNU_WRITE_FUSES, ID_MNU_RELOAD, ID_MNU_CHIP_FIRST,
                   ID_MNU_CHIP_LAST, ID_MNU_RECENT_FIRST})
        Command(id);
    // googletest evaluates the streamed text just when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(dialogs.Shown().empty()) << dialogs.Shown().front();
    EXPECT_EQ(frame->SelectedChip(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ChipsXml, NoChips, testing::ValuesIn(kNoChips),
                         [](const testing::TestParamInfo<NoChipsCase>& info) {
                             // googletest accepts letters, digits and underscores in a parameter
                             // name, so "not well-formed" becomes not_well_formed. Rows must keep
                             // distinct names after this replacement, since duplicates are
                             // refused.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
}
}
