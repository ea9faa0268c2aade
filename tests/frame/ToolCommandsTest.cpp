// The Tools menu opens the terminal and the viewer modally over the main window.
#include "FrameFixture.h"

#include <fstream>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "frame/FrameIds.h"
#include "misc/UserFolders.h"
#include "support/BoxRecorder.h"
#include "tools/AccelerometerDlg.h"
#include "tools/ProductionDlg.h"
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

// The production window as the main window opens it: its parent, its
// programmers and its log file.
class ExpectProduction : public wxExpectModalBase<ProductionDlg, ExpectProduction>
{
public:
    ExpectProduction(wxWindow** parent, size_t* tiles, wxString* log) : m_parent(parent), m_tiles(tiles), m_log(log) {}

protected:
    int OnInvoked(ProductionDlg* dialog) const override
    {
        *m_parent = dialog->GetParent();
        *m_tiles = dialog->m_tiles.size();
        *m_log = dialog->WxEditLogFile->GetValue();
        return wxID_CLOSE;
    }

private:
    wxWindow** m_parent;
    size_t* m_tiles;
    wxString* m_log;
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

// Production takes what Write All would write: nothing to write is refused
// before the window opens; the log goes to the user's folder, or beside the
// open project, never into the working folder (the program's data).
TEST_F(ToolCommands, ProductionOpensWithTheWindowsJob)
{
    {
        BoxRecorder recorder;
        Command(ID_MNU_PRODUCTION);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].message, "The flash image is blank: load the firmware before a production run.");
    }
    frame->Session().Flash()[0] = 0x0C;
    wxWindow* parent = nullptr;
    size_t tiles = 0;
    wxString log;
    wxTEST_DIALOG(Command(ID_MNU_PRODUCTION), ExpectProduction(&parent, &tiles, &log));
    EXPECT_EQ(log, wxFileName(UserOutputFolder(), "production.csv").GetFullPath());
    EXPECT_NE(wxFileName(log).GetPath(), wxGetCwd());

    const wxString project = wxFileName("board.toml").GetAbsolutePath();
    std::ofstream(project.fn_str()) << "chip = 'ATfull'\n";
    frame->OpenProjectFile(project);
    ASSERT_EQ(frame->ProjectFile(), project);
    frame->Session().Flash()[0] = 0x0C;
    wxTEST_DIALOG(Command(ID_MNU_PRODUCTION), ExpectProduction(&parent, &tiles, &log));
    EXPECT_EQ(parent, frame);
    EXPECT_EQ(tiles, 1u) << "the one virtual USBasp";
    EXPECT_EQ(log, wxFileName(wxFileName(project).GetPath(), "board-production.csv").GetFullPath());
}
}
}
