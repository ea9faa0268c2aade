#include "FrameFixture.h"

#include "misc/wxImageCtrl.h"
#include "settings/SettingsDlg.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <fstream>

#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace frametest
{
namespace
{
class MainWindow : public FrameTest
{
protected:
    void SetUp() override { Build(kThreeChips); }
};

TEST_F(MainWindow, StartsUntitledWithChipAndModeInTheStatusBar)
{
    EXPECT_EQ(frame->GetTitle(), "Vornix - AVR [NO FILES LOADED]");
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_EQ(status, frame->GetStatusBar());
    ASSERT_EQ(status->GetFieldsCount(), 4);
    EXPECT_EQ(status->GetId(), 1009);
    EXPECT_EQ(status->GetStatusText(0), "");
    EXPECT_EQ(status->GetStatusText(1), "Chip:ATfull");
    // An empty store means the ZIF socket.
    EXPECT_EQ(status->GetStatusText(2), "Mode: ZIF Socket");
    // The appeal's counters after a first start.
    EXPECT_EQ(status->GetStatusText(3), "N:000000 RC:1 F:999");
    // The first and last field share the free space 2 : 1.
    EXPECT_EQ(status->GetStatusWidth(0), -2);
    EXPECT_EQ(status->GetStatusWidth(3), -1);
}

TEST_F(MainWindow, ModeCommandsOnlyChangeTheStatusText)
{
    Command(ID_MNU_MODE_ISP);
    EXPECT_EQ(frame->Mode(), 0);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(2), "Mode: ISP");
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(ID_MNU_MODE_ISP)->IsCheckable());
    Command(ID_MNU_MODE_ZIF);
    EXPECT_EQ(frame->Mode(), 1);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(2), "Mode: ZIF Socket");
}

TEST_F(MainWindow, NotebookHasThreePagesInOrder)
{
    wxNotebook* notebook = Control<wxNotebook>(frame, ID_WXNOTEBOOK);
    ASSERT_EQ(notebook->GetPageCount(), 3u);
    const char* titles[] = {"Flash", "EEPROM", "Fuse Bits/Settings"};
    const int ids[] = {1005, 1006, 1007};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(notebook->GetPageText(i), titles[i]);
        EXPECT_EQ(notebook->GetPage(i)->GetId(), ids[i]);
    }
    EXPECT_EQ(notebook->GetId(), 1004);
}

struct MenuEntry
{
    const char* menu;
    int id;  // 0 for a separator
    const char* label;
    const char* help;
};

// The fixed menus, item by item; the Recent Files and Chip menus are filled
// from the store and chips.xml and are tested on their own.
const MenuEntry kMenus[] = {
    {"File", ID_MNU_OPEN_FLASH, "Open Flash\tCtrl+O", "Load Flash(Program) Contents from HEX file."},
    {"File", ID_MNU_OPEN_EEPROM, "Open EEPROM File", "Load EEPROM Contents from HEX file."},
    {"File", 0, "", ""},
    {"File", ID_MNU_RELOAD, "Reload\tF5", "Reload Files."},
    {"File", 0, "", ""},
    {"File", ID_MNU_SAVE, "Save\tCtrl+S", "Save Chip's Contents to HEX File."},
    {"File", 0, "", ""},
    {"File", ID_MNU_BACKUP_CHIP, "Back Up Chip...", "Reads flash, EEPROM, fuses, lock and signature into one ELF file."},
    {"File", ID_MNU_RESTORE_CHIP, "Restore Chip...",
     "Writes every memory of a backup file back to the chip and verifies it."},
    {"File", 0, "", ""},
    {"File", ID_MNU_OPEN_PROJECT, "Open Project...",
     "Sets the chip, files, fuses, ISP clock and verification from a project file."},
    {"File", ID_MNU_SAVE_PROJECT, "Save Project...",
     "Saves the chip, files, fuses, ISP clock and verification in a project file."},
    {"File", 0, "", ""},
    {"File", ID_MNU_EXIT, "Exit\tCtrl+X", "Quits the program."},
    {"Read", ID_MNU_READ_FLASH, "Flash\tCtrl+Shift+R", "Reads the chip's flash(program) memory."},
    {"Read", ID_MNU_READ_EEPROM, "EEPROM", "Reads the chip's EEPROM(data) memory."},
    {"Read", ID_MNU_READ_FUSES, "Fuse Bits and Lock Bits", "Reads The Fuse Bits."},
    {"Read", 0, "", ""},
    {"Read", ID_MNU_READ_ALL, "All\tCtrl+R",
     "Reads the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."},
    {"Write", ID_MNU_WRITE_FLASH, "Flash\tCtrl+Shift+W", "Writes the flash(program) memory."},
    {"Write", ID_MNU_WRITE_EEPROM, "EEPROM", "Writes the EEPROM(data) memory."},
    {"Write", ID_MNU_WRITE_FUSES, "Fuse Bits and Lock Bits", "Writes The Fuse Bits and Lock Bits."},
    {"Write", 0, "", ""},
    {"Write", ID_MNU_WRITE_ALL, "All\tCtrl+W",
     "Writes the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."},
    {"Write", 0, "", ""},
    {"Write", ID_MNU_COPY_AVRDUDE, "Copy as avrdude Command",
     "Copies the vornix-avrdude command that writes this job: chip, files and ticked fuses."},
    {"Verify", ID_MNU_VERIFY_FLASH, "Flash\tCtrl+Shift+V", "Compares the chip's flash with the loaded image."},
    {"Verify", ID_MNU_VERIFY_EEPROM, "EEPROM", "Compares the chip's EEPROM with the loaded image."},
    {"Verify", 0, "", ""},
    {"Verify", ID_MNU_VERIFY_ALL, "All\tCtrl+Alt+V", "Compares the chip with the loaded images."},
    {"Erase", ID_MNU_CHIP_ERASE, "Chip Erase\tCtrl+E", "Erase the whole chip."},
    {"Settings", ID_MNU_PROGRAMMING_MODE, "Programming Mode", ""},
    {"Settings", ID_MNU_RECORDING_SETTINGS, "Recording Settings ...", "Change Recording Settings."},
    {"Settings", ID_MNU_VERIFICATION_SETTINGS, "Verification Settings ...",
     "Setup Verification Settings"},
    {"Settings", ID_MNU_HARDWARE_SETTINGS, "Hardware Settings ...", ""},
    {"Settings", ID_MNU_SELECT_LANGUAGE, "Select Language ...", "Select your favourite language!"},
    {"Settings", ID_MNU_MISC_SETTINGS, "Misc Settings ...", ""},
    {"Tools", ID_MNU_SERIAL_TERMINAL, "Serial Terminal",
     "Opens a Serial Terminal Window to Send and Receive Data over USART channel."},
    {"Tools", ID_MNU_ACCELEROMETER, "MPU6050", "View live data of MPU6050 chip"},
    {"Tools", 0, "", ""},
    {"Tools", ID_MNU_PRODUCTION, "Production...", "Programs board after board on every attached programmer at once."},
    {"Help", ID_MNU_HELP_INDEX, "Index\tF1", "Help Topics"},
    {"Help", ID_MNU_HELP_INSTALLING, "Installing Hardware.", "How to Install a Compatible Programmer"},
    {"Help", 0, "", ""},
    {"Help", ID_MNU_USBASP_WEB, "USBasp on Web", "USBasp (simle programmer hardware) Home Page."},
    {"Help", ID_MNU_HOME_PAGE, "Halvane Home Page", "Online Resources for Microcontrollers."},
    {"Help", 0, "", ""},
    {"Help", ID_MNU_ABOUT, "About", "More About Vornix - AVR "},
};

TEST_F(MainWindow, MenusComeInOrderWithTheirItems)
{
    wxMenuBar* bar = frame->GetMenuBar();
    const char* titles[] = {"File", "Recent Files", "Read", "Write", "Verify", "Erase",
                            "Chip", "Settings", "Tools", "Help"};
    ASSERT_EQ(bar->GetMenuCount(), WXSIZEOF(titles));
    for (size_t i = 0; i < WXSIZEOF(titles); ++i)
        EXPECT_EQ(bar->GetMenuLabelText(i), titles[i]);

    size_t position = 0;
    wxString current;
    for (const MenuEntry& entry : kMenus)
    {
        if (current != entry.menu)
        {
            if (!current.empty())
            {
                EXPECT_EQ(bar->GetMenu(bar->FindMenu(current))->GetMenuItemCount(), position)
                    << current << " has more items";
            }
            current = entry.menu;
            position = 0;
        }
        wxMenu* menu = bar->GetMenu(bar->FindMenu(current));
        ASSERT_LT(position, menu->GetMenuItemCount()) << entry.label;
        const wxMenuItem* item = menu->FindItemByPosition(position++);
        if (entry.id == 0)
        {
            EXPECT_TRUE(item->IsSeparator()) << current << " item " << position;
            continue;
        }
        EXPECT_EQ(item->GetId(), entry.id);
        // The label as written, with the mnemonic the window gave it.
        EXPECT_EQ(wxStripMenuCodes(item->GetItemLabel(), wxStrip_Mnemonics), entry.label);
        EXPECT_EQ(item->GetHelp(), entry.help) << entry.label;
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL) << entry.label;
    }

    // The two mode items live in the Programming Mode sub-menu.
    const wxMenuItem* modeMenu = bar->FindItem(ID_MNU_PROGRAMMING_MODE);
    ASSERT_TRUE(modeMenu->IsSubMenu());
    wxMenu* mode = modeMenu->GetSubMenu();
    ASSERT_EQ(mode->GetMenuItemCount(), 2u);
    EXPECT_EQ(mode->FindItemByPosition(0)->GetItemLabelText(), "ISP");
    EXPECT_EQ(mode->FindItemByPosition(0)->GetHelp(),
              "Programs Chip Using The Onboard ISP Port (6 PINs).");
    EXPECT_EQ(mode->FindItemByPosition(1)->GetItemLabelText(), "ZIF Socket");
    EXPECT_EQ(mode->FindItemByPosition(1)->GetHelp(), "Programs Chip Using Inbuilt ZIF Socket.");
}

TEST_F(MainWindow, MenuPicturesOnTheMarkedItemsOnly)
{
    wxMenuBar* bar = frame->GetMenuBar();
    const int withPicture[] = {ID_MNU_OPEN_FLASH, ID_MNU_RELOAD, ID_MNU_SAVE, ID_MNU_EXIT,
                               ID_MNU_READ_FLASH, ID_MNU_READ_EEPROM, ID_MNU_READ_FUSES,
                               ID_MNU_READ_ALL, ID_MNU_WRITE_FLASH, ID_MNU_WRITE_EEPROM,
                               ID_MNU_WRITE_FUSES, ID_MNU_WRITE_ALL, ID_MNU_CHIP_ERASE,
                               ID_MNU_HELP_INDEX, ID_MNU_HELP_INSTALLING, ID_MNU_USBASP_WEB,
                               ID_MNU_HOME_PAGE, ID_MNU_ABOUT};
    for (int id : withPicture)
    {
        const wxBitmap bitmap = bar->FindItem(id)->GetBitmap();
        EXPECT_TRUE(bitmap.IsOk()) << id;
        if (bitmap.IsOk())
        {
            EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16)) << id;
        }
    }
    for (int id : {ID_MNU_OPEN_EEPROM, ID_MNU_SERIAL_TERMINAL, ID_MNU_MODE_ISP})
        EXPECT_FALSE(bar->FindItem(id)->GetBitmap().IsOk()) << id;
}

struct ToolEntry
{
    int id;
    const char* label;
    const char* shortHelp;
    const char* longHelp;
};

bool HasVisiblePixel(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return false;
    const wxImage image = bitmap.ConvertToImage();
    if (!image.HasAlpha())
        return true;
    const unsigned char* alpha = image.GetAlpha();
    return std::any_of(alpha, alpha + image.GetWidth() * image.GetHeight(),
                       [](unsigned char a) { return a != 0; });
}

TEST_F(MainWindow, ToolBarHasTheTenToolsInOrder)
{
    const ToolEntry tools[] = {
        {1011, "Open", "Load HEX File", "Load Flash(Program) Contents from HEX file."},
        {1012, "Save", "Save HEX File", "Save Chip's Contents to HEX File."},
        {1132, "Reload", "Reload Files", "Reload Files."},
        {1049, "Read All", "Read All",
         "Reads the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."},
        {1047, "Write All", "Write All",
         "Writes the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."},
        {1056, "Chip Erase", "Erase All",
         "Erase Entire Chip Data including Flash, EEPROM,  Fuse Bits and Lock Bits."},
        {1071, "Chip Info", "Chip Information", "Get Info Related to Selected Chip."},
        {1072, "Help", "Help", "Help On Installing and Using Vornix PIC hardware & software."},
        {1140, "Fan Page !", "Facebook Page", "Support us by becoming fan on Facebook !"},
        {1141, "Donate", "Donate via Paypal",
         "Please Donate to help us build the best AVR Vadavu. We would be highly thankful for "
         "your support."},
    };
    wxToolBar* bar = frame->GetToolBar();
    ASSERT_EQ(bar, frame->GetToolBar());
    EXPECT_EQ(bar->GetId(), 1002);
    EXPECT_TRUE(bar->HasFlag(wxTB_TEXT));
    EXPECT_EQ(bar->GetToolBitmapSize(), wxSize(48, 48));
    ASSERT_EQ(bar->GetToolsCount(), WXSIZEOF(tools));
    for (size_t i = 0; i < WXSIZEOF(tools); ++i)
    {
        const wxToolBarToolBase* tool = bar->GetToolByPos(i);
        EXPECT_EQ(tool->GetId(), tools[i].id);
        EXPECT_EQ(tool->GetLabel(), tools[i].label);
        EXPECT_EQ(tool->GetShortHelp(), tools[i].shortHelp);
        EXPECT_EQ(tool->GetLongHelp(), tools[i].longHelp);
        EXPECT_FALSE(tool->IsSeparator());
        // The icons of the data folder are all there: a tool whose icon did
        // not load gets a fully transparent stand-in.
        EXPECT_TRUE(HasVisiblePixel(tool->GetNormalBitmap())) << tools[i].label;
    }
    // No tool may hide behind the overflow arrow.
    EXPECT_GE(frame->GetClientSize().x, bar->GetBestSize().x);
}

TEST_F(MainWindow, ReloadIsDisabledUntilAFlashFileIsLoaded)
{
    EXPECT_FALSE(frame->GetToolBar()->GetToolEnabled(ID_MNU_RELOAD));
    Update();
    EXPECT_FALSE(frame->GetToolBar()->GetToolEnabled(ID_MNU_RELOAD));
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_MNU_RELOAD));

    // F5 with nothing loaded does nothing.
    DialogRecorder dialogs;
    Command(ID_MNU_RELOAD);
    EXPECT_TRUE(dialogs.Shown().empty());

    // A flash file loaded: the update rule, not only the load, enables it.
    std::ofstream("fw.hex") << ":0100000055AA\n:00000001FF\n";
    frame->OpenFlashFile(wxFileName("fw.hex").GetAbsolutePath());
    ASSERT_FALSE(frame->FlashFile().empty());
    frame->GetToolBar()->EnableTool(ID_MNU_RELOAD, false);
    frame->GetMenuBar()->Enable(ID_MNU_RELOAD, false);
    Update();
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ID_MNU_RELOAD));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_MNU_RELOAD));
}

// Answers the settings dialog and notes the page it opened on.
class SettingsPage : public wxExpectModalBase<SettingsDlg, SettingsPage>
{
public:
    explicit SettingsPage(int* page) : m_page(page) {}

protected:
    int OnInvoked(SettingsDlg* dialog) const override
    {
        auto* notebook = dynamic_cast<wxNotebook*>(dialog->FindWindow("WxNotebook"));
        *m_page = notebook ? notebook->GetSelection() : -2;
        return wxID_CANCEL;
    }

private:
    int* m_page;
};

TEST_F(MainWindow, SettingsCommandsOpenTheDialogOnTheirPage)
{
    const std::pair<int, int> commands[] = {
        {ID_MNU_RECORDING_SETTINGS, 0}, {ID_MNU_VERIFICATION_SETTINGS, 1},
        {ID_MNU_HARDWARE_SETTINGS, 2},  {ID_MNU_SELECT_LANGUAGE, 3},
        {ID_MNU_MISC_SETTINGS, 4},
    };
    for (const auto& [id, expected] : commands)
    {
        int page = -1;
        wxTEST_DIALOG(Command(id), SettingsPage(&page));
        EXPECT_EQ(page, expected) << id;
    }
}

TEST_F(MainWindow, ImagesStartErased)
{
    const auto erased = [](uint8_t byte) { return byte == 0xFF; };
    const ProgrammingSession& session = frame->Session();
    EXPECT_TRUE(std::all_of(session.Flash(), session.Flash() + FLASH_IMAGE_SIZE, erased));
    EXPECT_TRUE(std::all_of(session.EEPROM(), session.EEPROM() + EEPROM_IMAGE_SIZE, erased));
}

// Enlarging the window gives the room to the notebook, its grids, the banner
// and the tool bar; it cannot be made smaller than its fitted size.
TEST_F(MainWindow, EnlargedWindowGrowsTheNotebookGridsAndBanner)
{
    const wxSize fitted = frame->GetSize();
    EXPECT_EQ(frame->GetMinSize(), fitted);
    // Pages get their size from the notebook only once it is on the screen;
    // the grid fills its page but for its border.
    frame->Show();
    wxWindow* flashPage = Control<wxPanel>(frame, ID_WXFLASHPAGE);
    ASSERT_TRUE(testenv::WaitFor(
        [&] { return Control<wxGrid>(frame, ID_WXFLASHGRID)->GetSize() == flashPage->GetSize() - wxSize(4, 4); }));
    const wxSize notebook = Control<wxNotebook>(frame, ID_WXNOTEBOOK)->GetSize();
    const wxSize grid = Control<wxGrid>(frame, ID_WXFLASHGRID)->GetSize();
    const wxSize eepromGrid = Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetSize();
    const wxSize banner = Control<wxImageCtrl>(frame, ID_WXBANNER)->GetSize();

    frame->SetSize(fitted + wxSize(200, 150));
    ASSERT_TRUE(
        testenv::WaitFor([&] { return Control<wxGrid>(frame, ID_WXFLASHGRID)->GetSize() == grid + wxSize(200, 150); }))
        << Control<wxGrid>(frame, ID_WXFLASHGRID)->GetSize().x << "x"
        << Control<wxGrid>(frame, ID_WXFLASHGRID)->GetSize().y;
    EXPECT_EQ(Control<wxNotebook>(frame, ID_WXNOTEBOOK)->GetSize(), notebook + wxSize(200, 150));
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetSize(), grid + wxSize(200, 150));
    EXPECT_EQ(Control<wxImageCtrl>(frame, ID_WXBANNER)->GetSize(), banner + wxSize(200, 0));
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetSize(), eepromGrid + wxSize(200, 150));
    EXPECT_GE(frame->GetToolBar()->GetSize().x, frame->GetClientSize().x) << "the tool bar follows the edge";

    frame->SetSize(fitted - wxSize(100, 100));
    EXPECT_EQ(frame->GetSize(), fitted);
}

TEST_F(MainWindow, ExitClosesTheWindow)
{
    Command(ID_MNU_EXIT);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(wxTopLevelWindows.Find(frame), nullptr);
    frame = nullptr;
}
}
}
