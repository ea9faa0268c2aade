// The Tools menu opens the terminal and the viewer modally over the main window.
#include "FrameFixture.h"

#include "frame/FrameIds.h"
#include "tools/AccelerometerDlg.h"
#include "tools/TerminalDlg.h"
#include "usbasp_sim/Sim.h"

namespace frametest
{
namespace
{
// The tool dialog as it is shown: its title, its parent and whether its own
// connection to the programmer is polled.
template <class Dialog>
class ExpectTool : public wxExpectModalBase<Dialog, ExpectTool<Dialog>>
{
public:
    ExpectTool(wxString* title, wxWindow** parent, bool* polling)
        : m_title(title), m_parent(parent), m_polling(polling)
    {
    }

protected:
    int OnInvoked(Dialog* dialog) const override
    {
        *m_title = dialog->GetTitle();
        *m_parent = dialog->GetParent();
        *m_polling = dialog->WxTimer1->IsRunning();
        return wxID_CANCEL;
    }

private:
    wxString* m_title;
    wxWindow** m_parent;
    bool* m_polling;
};

class ToolCommands : public FrameTest
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        Build(kThreeChips);
    }
};

TEST_F(ToolCommands, OpenTheirDialogsOverTheMainWindow)
{
    wxString title;
    wxWindow* parent = nullptr;
    bool polling = false;
    wxTEST_DIALOG(Command(ID_MNU_SERIAL_TERMINAL), ExpectTool<TerminalDlg>(&title, &parent, &polling));
    EXPECT_EQ(title, "Halvane Serial Terminal !");
    EXPECT_EQ(parent, frame);
    EXPECT_TRUE(polling);

    wxTEST_DIALOG(Command(ID_MNU_ACCELEROMETER), ExpectTool<AccelerometerDlg>(&title, &parent, &polling));
    EXPECT_EQ(title, "Accelerometer Data Viewer");
    EXPECT_EQ(parent, frame);
    EXPECT_TRUE(polling);

    // Each dialog closed its own connection when it went.
    EXPECT_EQ(usbasp_sim::OpenHandles(), 0);
}
}
}
