#include "FrameFixture.h"

#include <string>

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "frame/ChipChooserDlg.h"
#include "settings/ConfigStore.h"
#include "support/TestFiles.h"

namespace frametest
{
namespace
{
class ChipMenu : public FrameTest
{
protected:
    void SetUp() override { Build(kThreeChips); }

    wxMenu* Menu(const char* title)
    {
        wxMenuBar* bar = frame->GetMenuBar();
        return bar->GetMenu(bar->FindMenu(title));
    }
};

TEST_F(ChipMenu, OneRadioItemPerChipWithItsSummaryAsHelp)
{
    wxMenu* menu = Menu("Chip");
    // Choose Chip, Detect Chip and a separator come first.
    ASSERT_EQ(menu->GetMenuItemCount(), 6u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), ID_MNU_CHOOSE_CHIP);
    EXPECT_EQ(wxStripMenuCodes(menu->FindItemByPosition(0)->GetItemLabel(), wxStrip_Mnemonics),
              "Choose Chip...\tCtrl+K");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), ID_MNU_DETECT_CHIP);
    EXPECT_EQ(wxStripMenuCodes(menu->FindItemByPosition(1)->GetItemLabel(), wxStrip_Mnemonics),
              "Detect Chip\tCtrl+D");
    EXPECT_TRUE(menu->FindItemByPosition(2)->IsSeparator());
    const char* names[] = {"ATfull", "ATnoee", "ATlarge"};
    const char* helps[] = {
        "Name: ATfull   Flash: 8192   EEPROM: 512   Signature: 0x0007931E",
        "Name: ATnoee   Flash: 1024   EEPROM: 0   Signature: 0x0004901E",
        "Name: ATlarge   Flash: 32768   EEPROM: 1024   Signature: 0x000F951E",
    };
    for (size_t i = 0; i < 3; ++i)
    {
        const wxMenuItem* item = menu->FindItemByPosition(i + 3);
        EXPECT_EQ(item->GetId(), ID_MNU_CHIP_FIRST + static_cast<int>(i));
        EXPECT_EQ(item->GetKind(), wxITEM_RADIO);
        EXPECT_EQ(item->GetItemLabel(), names[i]);
        EXPECT_EQ(item->GetHelp(), helps[i]);
    }
    EXPECT_TRUE(menu->FindItemByPosition(3)->IsChecked());
}

TEST_F(ChipMenu, ChipInfoShowsTheSelectedRecord)
{
    wxString message;
    wxString caption;
    long style = 0;
    wxTEST_DIALOG(Command(ID_TOOL_CHIP_INFO), CaptureMessage(&message, &caption, &style));
    EXPECT_EQ(caption, "Message");
    EXPECT_TRUE(style & wxOK);
    EXPECT_TRUE(style & wxCENTRE);
    EXPECT_EQ(message,
              "Chip Info\n"
              "*****************************\n"
              "Name:ATfull\n"
              "Flash Size:8192 Bytes\n"
              "EEPROM Size:512 Bytes\n"
              "Signature: 0x07931E\n"
              "Page Size:64Bytes\n"
              "\n"
              "Low Fuse Byte Present:1(Layout:3)\n"
              "High Fuse Byte Present: 1(Layout:4)\n"
              "Extended Fuse Byte Present: 0(Layout:0)\n"
              "Lock Byte Present: 1\n"
              "Calibration Byte Present: 1\n"
              "\n"
              "*****************************");

    Command(ID_MNU_CHIP_FIRST + 2);
    wxTEST_DIALOG(Command(ID_TOOL_CHIP_INFO), CaptureMessage(&message, &caption, &style));
    EXPECT_TRUE(message.Contains("\nName:ATlarge\n")) << message;
    EXPECT_TRUE(message.Contains("\nExtended Fuse Byte Present: 1(Layout:5)\n")) << message;
}

TEST_F(ChipMenu, AChipWithoutEEPROMDisablesEverythingEEPROM)
{
    Command(ID_MNU_CHIP_FIRST + 1);
    Update();
    EXPECT_EQ(frame->Session().SelectedIndex(), 1u);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Chip:ATnoee");
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsEnabled(ID_MNU_READ_EEPROM));
    EXPECT_FALSE(bar->IsEnabled(ID_MNU_WRITE_EEPROM));
    EXPECT_FALSE(bar->IsEnabled(ID_MNU_OPEN_EEPROM));
    EXPECT_FALSE(Control<wxPanel>(frame, ID_WXEEPROMPAGE)->IsEnabled());
    // Whole-chip commands still work: they leave the EEPROM out.
    EXPECT_TRUE(bar->IsEnabled(ID_MNU_READ_FLASH));
    EXPECT_TRUE(bar->IsEnabled(ID_MNU_READ_ALL));
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ID_MNU_READ_ALL));
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ID_MNU_WRITE_ALL));
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetNumberRows(), 1024 / 16);
    // Its missing fuse bytes are switched off on the fuse page.
    EXPECT_FALSE(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->IsEnabled());
    EXPECT_FALSE(Control<wxTextCtrl>(frame, ID_WXEDITCALIB)->IsEnabled());
    EXPECT_TRUE(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->IsEnabled());

    Command(ID_MNU_CHIP_FIRST + 2);
    Update();
    EXPECT_TRUE(bar->IsEnabled(ID_MNU_READ_EEPROM));
    EXPECT_TRUE(bar->IsEnabled(ID_MNU_OPEN_EEPROM));
    EXPECT_TRUE(Control<wxPanel>(frame, ID_WXEEPROMPAGE)->IsEnabled());
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetNumberRows(), 1024 / 8);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetNumberRows(), 32768 / 16);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetRowLabelValue(2047), "007FF0");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(2047, 7), "FFFF");
}

TEST_F(ChipMenu, SelectionAndStateSurviveARestart)
{
    Command(ID_MNU_CHIP_FIRST + 2);
    Command(ID_MNU_MODE_ISP);
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->ChangeValue("1FF");
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->ChangeValue("--");
    Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->ChangeValue("d9");
    frame->AddRecentFile("/a.hex");
    frame->AddRecentFile("/b.hex");
    frame->AddRecentFile("/a.hex");
    DestroyFrame();

    frame = new PICProgFrm(nullptr);
    EXPECT_EQ(frame->Session().SelectedIndex(), 2u);
    EXPECT_TRUE(Menu("Chip")->FindItemByPosition(3 + 2)->IsChecked());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Chip:ATlarge");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(2), "Mode: ISP");
    // 1FF was stored as 511 and comes back capped; an invalid text keeps
    // the stored value (here the default).
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "FF");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "FF");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), "D9");
    wxMenu* recent = Menu("Recent Files");
    ASSERT_EQ(recent->GetMenuItemCount(), 10u);
    EXPECT_EQ(recent->FindItemByPosition(0)->GetItemLabel(), "/a.hex");
    EXPECT_EQ(recent->FindItemByPosition(1)->GetItemLabel(), "/b.hex");
    EXPECT_EQ(recent->FindItemByPosition(2)->GetItemLabel(), "<NONE>");
    EXPECT_EQ(recent->FindItemByPosition(9)->GetId(), ID_MNU_RECENT_FIRST + 9);
}

TEST_F(ChipMenu, AStoredChipBeyondTheListSelectsTheFirst)
{
    DestroyFrame();
    for (long stored : {7L, -1L})
    {
        OpenConfigStore()->Write("/State/SelectedChip", stored);
        frame = new PICProgFrm(nullptr);
        EXPECT_EQ(frame->Session().SelectedIndex(), 0u) << stored;
        EXPECT_TRUE(Menu("Chip")->FindItemByPosition(3)->IsChecked()) << stored;
        DestroyFrame();
    }
}

// The reader keeps every chip of the file; the menu keeps what its command
// ids allow, and the window's chips are the menu's.
TEST_F(FrameTest, TheChipMenuShowsAtMostItsLimit)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CHIPLIST>\n";
    for (int i = 0; i < 102; ++i)
        xml += "<CHIP><NAME>C" + std::to_string(i) + "</NAME><FLASH>8192</FLASH><EEPROM>512</EEPROM><PAGE>64</PAGE>"
               "<SIG>0x0007931E</SIG><LFUSE>YES</LFUSE><HFUSE>YES</HFUSE><EFUSE>NO</EFUSE><LOCK>YES</LOCK>"
               "<CALIB>YES</CALIB></CHIP>\n";
    Build((xml + "</CHIPLIST>\n").c_str());
    wxMenuBar* bar = frame->GetMenuBar();
    const wxMenu* menu = bar->GetMenu(bar->FindMenu("Chip"));
    // Choose Chip, Detect Chip and a separator, then the chips.
    ASSERT_EQ(menu->GetMenuItemCount(), 3u + 101u);
    EXPECT_EQ(menu->FindItemByPosition(103)->GetItemLabel(), "C100");
    EXPECT_EQ(frame->Session().Chips().GetCount(), 101u);
    EXPECT_TRUE(log->Contains(wxLOG_Warning, "chips.xml lists more chips than the Chip menu can hold: only the first "
                                             "101 are used, 1 more are ignored.\n"));
}

// An entry edited or damaged to nothing must not reach the menu as an empty
// label (an assertion before the window appears): it is an unused entry.
TEST_F(ChipMenu, EmptyRecentFileEntriesReadAsNoEntry)
{
    DestroyFrame();
    testenv::WriteFile(std::string(getenv("HOME")) + "/.Vornix AVR",
                       "[MRU]\nFile0=\nFile1=\"\"\nFile2=   \nFile3=/kept.hex\n");
    frame = new PICProgFrm(nullptr);
    wxMenu* recent = Menu("Recent Files");
    ASSERT_EQ(recent->GetMenuItemCount(), 10u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(frame->RecentFile(i), "<NONE>") << i;
        EXPECT_EQ(recent->FindItemByPosition(i)->GetItemLabel(), "<NONE>") << i;
    }
    EXPECT_EQ(frame->RecentFile(3), "/kept.hex");
}

TEST_F(ChipMenu, RecentFilesShiftAndDropTheOldest)
{
    for (int i = 0; i < 11; ++i)
        frame->AddRecentFile(wxString::Format("/f%d.hex", i));
    EXPECT_EQ(frame->RecentFile(0), "/f10.hex");
    EXPECT_EQ(frame->RecentFile(9), "/f1.hex");
    frame->AddRecentFile("/f7.hex");
    const char* expected[] = {"/f7.hex", "/f10.hex", "/f9.hex", "/f8.hex", "/f6.hex",
                              "/f5.hex", "/f4.hex",  "/f3.hex", "/f2.hex", "/f1.hex"};
    wxMenu* recent = Menu("Recent Files");
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(frame->RecentFile(i), expected[i]) << i;
        EXPECT_EQ(recent->FindItemByPosition(i)->GetItemLabel(), expected[i]) << i;
    }
}
}
}

namespace frametest
{
namespace
{
// Types a query into the chooser and takes what it highlights.
class ChooseByTyping : public wxExpectModalBase<ChipChooserDlg, ChooseByTyping>
{
public:
    ChooseByTyping(const wxString& query, int answer = wxID_OK) : m_query(query), m_answer(answer) {}

protected:
    int OnInvoked(ChipChooserDlg* dlg) const override
    {
        auto* search = wxStaticCast(dlg->FindWindow(ChipChooserDlg::ID_SEARCH), wxTextCtrl);
        EXPECT_TRUE(search->IsEmpty());
        search->SetValue(m_query);
        auto* list = wxStaticCast(dlg->FindWindow(ChipChooserDlg::ID_LIST), wxListCtrl);
        EXPECT_EQ(list->GetItemCount(), 1) << "the list narrows as the query is typed";
        return m_answer;
    }

private:
    wxString m_query;
    int m_answer;
};
}

TEST_F(ChipMenu, ChooseChipFindsAndSelectsAChip)
{
    ASSERT_EQ(frame->Session().SelectedIndex(), 0u);
    wxTEST_DIALOG(Command(ID_MNU_CHOOSE_CHIP), ChooseByTyping("large", wxID_CANCEL));
    EXPECT_EQ(frame->Session().SelectedIndex(), 0u) << "Cancel keeps the selection";

    wxTEST_DIALOG(Command(ID_MNU_CHOOSE_CHIP), ChooseByTyping("LARGE"));
    EXPECT_EQ(frame->Session().SelectedIndex(), 2u);
    EXPECT_TRUE(Menu("Chip")->FindItemByPosition(3 + 2)->IsChecked());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Chip:ATlarge");
}
}
