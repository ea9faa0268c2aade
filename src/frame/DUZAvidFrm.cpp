#include "frame/DUZAvidFrm.h"
#include "frame/FileDrop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "frame/CommandRules.h"
#include "frame/Mnemonics.h"
#include "misc/AboutDlg.h"
#include "misc/Browser.h"
#include "misc/HandCursor.h"
#include "misc/HelpUs.h"
#include "misc/Resources.h"
#include "misc/VerifyDataFile.h"
#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"
#include "settings/SettingsDlg.h"

wxBEGIN_EVENT_TABLE(PICProgFrm, wxFrame)
    EVT_MENU_RANGE(ID_MNU_CHIP_FIRST, ID_MNU_CHIP_LAST, PICProgFrm::OnSelectChip)
    EVT_MENU_RANGE(ID_MNU_RECENT_FIRST, ID_MNU_RECENT_LAST, PICProgFrm::OnOpenRecent)
    EVT_MENU(ID_MNU_OPEN_FLASH, PICProgFrm::OnOpenFlash)
    EVT_MENU(ID_MNU_OPEN_EEPROM, PICProgFrm::OnOpenEEPROM)
    EVT_MENU(ID_MNU_RELOAD, PICProgFrm::OnReload)
    EVT_MENU(ID_MNU_SAVE, PICProgFrm::OnSave)
    EVT_MENU(ID_MNU_EXIT, PICProgFrm::OnQuit)
    EVT_MENU(ID_MNU_READ_FLASH, PICProgFrm::OnReadFlash)
    EVT_MENU(ID_MNU_READ_EEPROM, PICProgFrm::OnReadEEPROM)
    EVT_MENU(ID_MNU_READ_FUSES, PICProgFrm::OnReadFuses)
    EVT_BUTTON(ID_WXBUTTONREADFUSE, PICProgFrm::OnReadFuses)
    EVT_MENU(ID_MNU_READ_ALL, PICProgFrm::OnReadAll)
    EVT_MENU(ID_MNU_WRITE_FLASH, PICProgFrm::OnWriteFlash)
    EVT_MENU(ID_MNU_WRITE_EEPROM, PICProgFrm::OnWriteEEPROM)
    EVT_MENU(ID_MNU_WRITE_FUSES, PICProgFrm::OnWriteFusesMenu)
    EVT_BUTTON(ID_WXBUTTONWRITEFUSE, PICProgFrm::OnWriteFuses)
    EVT_MENU(ID_MNU_WRITE_ALL, PICProgFrm::OnWriteAll)
    EVT_MENU(ID_MNU_CHIP_ERASE, PICProgFrm::OnChipErase)
    EVT_MENU(ID_MNU_MODE_ISP, PICProgFrm::OnModeISP)
    EVT_MENU(ID_MNU_MODE_ZIF, PICProgFrm::OnModeZIF)
    EVT_MENU(ID_MNU_RECORDING_SETTINGS, PICProgFrm::OnRecordingSettings)
    EVT_MENU(ID_MNU_VERIFICATION_SETTINGS, PICProgFrm::OnVerificationSettings)
    EVT_MENU(ID_MNU_HARDWARE_SETTINGS, PICProgFrm::OnHardwareSettings)
    EVT_MENU(ID_MNU_SELECT_LANGUAGE, PICProgFrm::OnSelectLanguage)
    EVT_MENU(ID_MNU_MISC_SETTINGS, PICProgFrm::OnMiscSettings)
    EVT_MENU(ID_MNU_SERIAL_TERMINAL, PICProgFrm::OnSerialTerminal)
    EVT_MENU(ID_MNU_ACCELEROMETER, PICProgFrm::OnAccelerometer)
    EVT_MENU(ID_MNU_PRODUCTION, PICProgFrm::OnProduction)
    EVT_MENU(ID_MNU_HELP_INDEX, PICProgFrm::OnHelpIndex)
    EVT_MENU(ID_TOOL_HELP, PICProgFrm::OnHelpTool)
    EVT_MENU(ID_MNU_HELP_INSTALLING, PICProgFrm::OnHelpInstalling)
    EVT_MENU(ID_MNU_USBASP_WEB, PICProgFrm::OnUSBaspWeb)
    EVT_MENU(ID_MNU_HOME_PAGE, PICProgFrm::OnHomePage)
    EVT_MENU(ID_MNU_ABOUT, PICProgFrm::OnAbout)
    EVT_MENU(ID_TOOL_CHIP_INFO, PICProgFrm::OnChipInfo)
    EVT_MENU(ID_MNU_DETECT_CHIP, PICProgFrm::OnDetectChip)
    EVT_MENU(ID_MNU_VERIFY_FLASH, PICProgFrm::OnVerifyFlash)
    EVT_MENU(ID_MNU_VERIFY_EEPROM, PICProgFrm::OnVerifyEEPROM)
    EVT_MENU(ID_MNU_VERIFY_ALL, PICProgFrm::OnVerifyAll)
    EVT_MENU(ID_MNU_BACKUP_CHIP, PICProgFrm::OnBackupChip)
    EVT_MENU(ID_MNU_RESTORE_CHIP, PICProgFrm::OnRestoreChip)
    EVT_MENU(ID_MNU_OPEN_PROJECT, PICProgFrm::OnOpenProject)
    EVT_MENU(ID_MNU_SAVE_PROJECT, PICProgFrm::OnSaveProject)
    EVT_MENU(ID_MNU_COPY_AVRDUDE, PICProgFrm::OnCopyAvrdudeCommand)
    EVT_MENU(ID_MNU_CHOOSE_CHIP, PICProgFrm::OnChooseChip)
    EVT_MENU(ID_TOOL_FAN_PAGE, PICProgFrm::OnFanPage)
    EVT_MENU(ID_TOOL_DONATE, PICProgFrm::OnDonate)
    EVT_BUTTON(ID_WXBUTTONLFDETAIL, PICProgFrm::OnLowFuseDetails)
    EVT_BUTTON(ID_WXBUTTONHFDETAIL, PICProgFrm::OnHighFuseDetails)
    EVT_BUTTON(ID_WXBUTTONEFDETAIL, PICProgFrm::OnExtFuseDetails)
    EVT_BUTTON(ID_WXBUTTONLOCKDETAIL, PICProgFrm::OnLockDetails)
    EVT_BUTTON(ID_WXBITMAPBUTTONCONFIGURECLOCK, PICProgFrm::OnConfigureClock)
    EVT_TIMER(ID_WXTIMERPOPUP, PICProgFrm::OnPopupTimer)
    EVT_TIMER(ID_WXTIMERFILEWATCH, PICProgFrm::OnFileWatchTimer)
    EVT_GRID_CELL_CHANGED(PICProgFrm::OnGridCellChange)
    EVT_CLOSE(PICProgFrm::OnClose)
    EVT_SIZE(PICProgFrm::OnSize)

    EVT_UPDATE_UI_RANGE(ID_READ_WRITE_FIRST, ID_READ_WRITE_LAST, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI_RANGE(ID_MNU_RECENT_FIRST, ID_MNU_RECENT_LAST, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_OPEN_FLASH, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_OPEN_EEPROM, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_RELOAD, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_SAVE, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_READ_FUSES, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_WRITE_FUSES, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_WXBUTTONWRITEFUSE, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_CHIP_ERASE, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_TOOL_CHIP_INFO, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_DETECT_CHIP, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_VERIFY_FLASH, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_VERIFY_EEPROM, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_VERIFY_ALL, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_BACKUP_CHIP, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_MNU_RESTORE_CHIP, PICProgFrm::OnUpdateCommand)
    EVT_UPDATE_UI(ID_WXBITMAPBUTTONCONFIGURECLOCK, PICProgFrm::OnUpdateCommand)
wxEND_EVENT_TABLE()

PICProgFrm::PICProgFrm(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, "frame"),
      m_nMode(1),
      ChipsBurnt(0),
      RunCount(0),
      PopupFreq(999),
      m_tFlashFileTime(0)
{
    // A missing or altered data file ends the program before any control
    // is built; the application closes this window unshown.
    m_bDataFilesValid = VerifyDataFiles(this);
    if (!m_bDataFilesValid)
        return;

    CreateGUIControls();
    ReadChips();
    FitStatusFields();
    LoadState();

    // With an empty chip list a chip without any memory or fuse stands in,
    // so the views are empty and every fuse control is disabled.
    const CAVRChip noChip;
    const CAVRChip& chip = SelectedChip() ? *SelectedChip() : noChip;
    BuildFlashView(static_cast<int>(chip.m_nFlashSize / 2));
    BuildEEPROMView(static_cast<int>(chip.m_nEEPROMSize));
    UpdateFuseControls(chip);

    ShowSelectedChip();
    ShowMode();
    ApplyMnemonics();
    WxToolBar->EnableTool(ID_MNU_RELOAD, false);
    SetDropTarget(new HexFileDropTarget(this));

    if (!m_sndAutoReload.Create("./Audios/auto_reload.wav"))
        wxMessageBox(_("Cannot load sound file {auto_reload.wav}"), _("Error !"),
                     wxOK | wxICON_ERROR | wxCENTRE, this);

    IncrementRunCount();
}

PICProgFrm::~PICProgFrm()
{
    if (m_bStateLoaded)
        SaveState();
    delete WxTimerPopup;
    delete WxTimerFileWatch;
}

void PICProgFrm::CreateGUIControls()
{
    CreateToolBar();

    WxMainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(WxMainSizer);
    SetAutoLayout(true);

    WxNotebook = new wxNotebook(this, ID_WXNOTEBOOK, wxPoint(1, 1), wxSize(914, 536),
                                wxNB_DEFAULT | wxNB_NOPAGETHEME);
    WxMainSizer->Add(WxNotebook, 1, wxALL | wxEXPAND, 1);

    WxFlashPage = new wxPanel(WxNotebook, ID_WXFLASHPAGE, wxPoint(4, 26), wxSize(906, 506),
                              wxTAB_TRAVERSAL | wxNO_BORDER);
    WxNotebook->AddPage(WxFlashPage, _("Flash"), false);
    WxFlashSizer = new wxBoxSizer(wxVERTICAL);
    WxFlashPage->SetSizer(WxFlashSizer);
    WxFlashPage->SetAutoLayout(true);
    WxFlashGrid = new wxGrid(WxFlashPage, ID_WXFLASHGRID, wxPoint(2, 2), wxSize(706, 336));
    WxFlashSizer->Add(WxFlashGrid, 1, wxALL | wxEXPAND, 2);

    WxEEPROMPage = new wxPanel(WxNotebook, ID_WXEEPROMPAGE, wxPoint(4, 26), wxSize(906, 506),
                               wxTAB_TRAVERSAL | wxNO_BORDER);
    WxNotebook->AddPage(WxEEPROMPage, _("EEPROM"), false);
    WxEEPROMSizer = new wxBoxSizer(wxHORIZONTAL);
    WxEEPROMPage->SetSizer(WxEEPROMSizer);
    WxEEPROMPage->SetAutoLayout(true);
    WxEEPROMGrid = new wxGrid(WxEEPROMPage, ID_WXEEPROMGRID, wxPoint(6, 6), wxSize(711, 138));
    WxEEPROMGrid->SetToolTip(_("EEPROM Data."));
    WxEEPROMSizer->Add(WxEEPROMGrid, 1, wxALL | wxEXPAND, 5);

    WxFusePage = new wxPanel(WxNotebook, ID_WXFUSEPAGE, wxPoint(4, 26), wxSize(906, 506),
                             wxTAB_TRAVERSAL | wxNO_BORDER);
    WxNotebook->AddPage(WxFusePage, _("Fuse Bits/Settings"), false);
    CreateFusePage();

    WxStatusBar = new wxStatusBar(this, ID_WXSTATUSBAR, wxSTB_DEFAULT_STYLE);
    WxStatusBar->SetFieldsCount(4);
    WxStatusBar->SetStatusText(wxEmptyString, 0);
    WxStatusBar->SetStatusText(_("Chip:"), 1);
    WxStatusBar->SetStatusText(_("Mode:"), 2);
    WxStatusBar->SetStatusText(_("N:"), 3);

    WxTimerFileWatch = new wxTimer();
    WxTimerFileWatch->SetOwner(this, ID_WXTIMERFILEWATCH);

    // The save dialog's filters in SaveFormat order.
    WxSaveFileDialog = new wxFileDialog(this, _("Choose a file"), wxEmptyString, _("myFirmware"),
                                        _("Intel HEX files (*.hex)|*.hex") + "|" + _("Binary files (*.bin)|*.bin") +
                                            "|" + _("ELF files (*.elf)|*.elf"),
                                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    WxOpenFileDialog = new wxFileDialog(
        this, _("Choose a HEX file to load."), wxEmptyString, wxEmptyString,
        _("Standard Intel HEX Files (*.hex)|*.hex|EEPROM Files (*.eep)|*.eep") + "|" + _("ELF files (*.elf)|*.elf") +
            "|" + _("S-record files (*.srec, *.s19)|*.srec;*.s19;*.s28;*.s37") + "|" +
            _("Binary files (*.bin)|*.bin") + "|" + _("All Files (*.*)|*.*"),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    CreateMenus();

    WxTimerPopup = new wxTimer();
    WxTimerPopup->SetOwner(this, ID_WXTIMERPOPUP);
    WxTimerPopup->Start(100);

    WxToolBar->SetToolBitmapSize(wxSize(48, 48));
    WxToolBar->Realize();
    SetToolBar(WxToolBar);
    SetStatusBar(WxStatusBar);
    SetTitle(_("Vornix - AVR [NO FILES LOADED]"));

    Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Center();

    CreateBanner();
    WxMainSizer->Add(WxBanner, 0, wxEXPAND, 0);
    Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    FitToolBar();
    // Place the controls in the fitted size once, also where no size event
    // follows.
    Layout();
}

void PICProgFrm::FitToolBar()
{
    // Tools with text labels can be wider than the layout's 914 pixels
    // (fonts differ between platforms); widen the window so no tool hides
    // behind the tool bar's overflow arrow.
    const int toolsWidth = WxToolBar->GetBestSize().x;
    const wxSize client = GetClientSize();
    if (toolsWidth <= client.x)
        return;
    SetClientSize(toolsWidth, client.y);
    SetMinSize(GetSize());
    Centre(wxBOTH);
}

namespace
{
struct ToolEntry
{
    int id;
    const char* label;
    const char* shortHelp;
    const char* longHelp;
    const char* icon;
};

// A tool whose icon cannot be read keeps an empty picture of the tool size.
wxBitmap ToolIcon(const wxString& path)
{
    wxBitmap bitmap;
    if (bitmap.LoadFile(path, wxBITMAP_TYPE_PNG))
        return bitmap;
    wxImage blank(48, 48);
    blank.InitAlpha();
    std::memset(blank.GetAlpha(), 0, 48 * 48);
    return wxBitmap(blank);
}
}

void PICProgFrm::CreateToolBar()
{
    // The texts are looked up when shown, so they are marked here and
    // translated below.
    static const ToolEntry tools[] = {
        {ID_MNU_OPEN_FLASH, wxTRANSLATE("Open"), wxTRANSLATE("Load HEX File"),
         wxTRANSLATE("Load Flash(Program) Contents from HEX file."),
         wxTRANSLATE("./Images/icons/open.png")},
        {ID_MNU_SAVE, wxTRANSLATE("Save"), wxTRANSLATE("Save HEX File"),
         wxTRANSLATE("Save Chip's Contents to HEX File."), wxTRANSLATE("./Images/icons/save.png")},
        {ID_MNU_RELOAD, wxTRANSLATE("Reload"), wxTRANSLATE("Reload Files"),
         wxTRANSLATE("Reload Files."), wxTRANSLATE("./Images/icons/reload.png")},
        {ID_MNU_READ_ALL, wxTRANSLATE("Read All"), wxTRANSLATE("Read All"),
         wxTRANSLATE("Reads the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."),
         wxTRANSLATE("./Images/icons/Read.png")},
        {ID_MNU_WRITE_ALL, wxTRANSLATE("Write All"), wxTRANSLATE("Write All"),
         wxTRANSLATE("Writes the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."),
         wxTRANSLATE("./Images/icons/Write.png")},
        {ID_MNU_CHIP_ERASE, wxTRANSLATE("Chip Erase"), wxTRANSLATE("Erase All"),
         wxTRANSLATE("Erase Entire Chip Data including Flash, EEPROM,  Fuse Bits and Lock Bits."),
         wxTRANSLATE("./Images/icons/erase.png")},
        {ID_TOOL_CHIP_INFO, wxTRANSLATE("Chip Info"), wxTRANSLATE("Chip Information"),
         wxTRANSLATE("Get Info Related to Selected Chip."), wxTRANSLATE("./Images/icons/info.png")},
        {ID_TOOL_HELP, wxTRANSLATE("Help"), wxTRANSLATE("Help"),
         wxTRANSLATE("Help On Installing and Using Vornix PIC hardware & software."),
         wxTRANSLATE("./Images/icons/Help-and-support-icon.png")},
        {ID_TOOL_FAN_PAGE, wxTRANSLATE("Fan Page !"), wxTRANSLATE("Facebook Page"),
         wxTRANSLATE("Support us by becoming fan on Facebook !"),
         wxTRANSLATE("./Images/icons/facebook.png")},
        {ID_TOOL_DONATE, wxTRANSLATE("Donate"), wxTRANSLATE("Donate via Paypal"),
         wxTRANSLATE("Please Donate to help us build the best AVR Vadavu. We would be highly "
                     "thankful for your support."),
         wxTRANSLATE("./Images/icons/Dollar-icon.png")},
    };

    WxToolBar = new wxToolBar(this, ID_WXTOOLBAR, wxPoint(0, 0), wxSize(914, 68),
                              wxTB_HORIZONTAL | wxTB_TEXT);
    for (const ToolEntry& tool : tools)
    {
        WxToolBar->AddTool(tool.id, wxGetTranslation(tool.label),
                           ToolIcon(wxGetTranslation(tool.icon)), wxNullBitmap, wxITEM_NORMAL,
                           wxGetTranslation(tool.shortHelp), wxGetTranslation(tool.longHelp));
    }
}

namespace
{
wxMenuItem* NewItem(wxMenu* menu, int id, const wxString& label, const wxString& help,
                    const char* picture = nullptr)
{
    auto* item = new wxMenuItem(menu, id, label, help, wxITEM_NORMAL);
    if (picture)
    {
        const wxBitmap bitmap = LoadResourceBitmap(picture);
        if (bitmap.IsOk())
            item->SetBitmap(bitmap);
    }
    menu->Append(item);
    return item;
}
}

void PICProgFrm::CreateMenus()
{
    WxMenuBar = new wxMenuBar();

    auto* file = new wxMenu();
    NewItem(file, ID_MNU_OPEN_FLASH, _("Open Flash\tCtrl+O"),
            _("Load Flash(Program) Contents from HEX file."), "menu_open_flash");
    NewItem(file, ID_MNU_OPEN_EEPROM, _("Open EEPROM File"), _("Load EEPROM Contents from HEX file."));
    file->AppendSeparator();
    NewItem(file, ID_MNU_RELOAD, _("Reload\tF5"), _("Reload Files."), "menu_reload");
    file->AppendSeparator();
    NewItem(file, ID_MNU_SAVE, _("Save\tCtrl+S"), _("Save Chip's Contents to HEX File."),
            "menu_save");
    file->AppendSeparator();
    NewItem(file, ID_MNU_BACKUP_CHIP, _("Back Up Chip..."),
            _("Reads flash, EEPROM, fuses, lock and signature into one ELF file."));
    NewItem(file, ID_MNU_RESTORE_CHIP, _("Restore Chip..."),
            _("Writes every memory of a backup file back to the chip and verifies it."));
    file->AppendSeparator();
    NewItem(file, ID_MNU_OPEN_PROJECT, _("Open Project..."),
            _("Sets the chip, files, fuses, ISP clock and verification from a project file."));
    NewItem(file, ID_MNU_SAVE_PROJECT, _("Save Project..."),
            _("Saves the chip, files, fuses, ISP clock and verification in a project file."));
    file->AppendSeparator();
    NewItem(file, ID_MNU_EXIT, _("Exit\tCtrl+X"), _("Quits the program."), "menu_exit");
    WxMenuBar->Append(file, _("File"));

    WxMenuBar->Append(new wxMenu(), _("Recent Files"));

    auto* read = new wxMenu();
    NewItem(read, ID_MNU_READ_FLASH, _("Flash") + "\tCtrl+Shift+R", _("Reads the chip's flash(program) memory."),
            "menu_read_flash");
    NewItem(read, ID_MNU_READ_EEPROM, _("EEPROM"), _("Reads the chip's EEPROM(data) memory."),
            "menu_read_eeprom");
    NewItem(read, ID_MNU_READ_FUSES, _("Fuse Bits and Lock Bits"), _("Reads The Fuse Bits."),
            "menu_read_fuses");
    read->AppendSeparator();
    NewItem(read, ID_MNU_READ_ALL, _("All\tCtrl+R"),
            _("Reads the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."),
            "menu_read_all");
    WxMenuBar->Append(read, _("Read"));

    auto* write = new wxMenu();
    NewItem(write, ID_MNU_WRITE_FLASH, _("Flash") + "\tCtrl+Shift+W", _("Writes the flash(program) memory."),
            "menu_write_flash");
    NewItem(write, ID_MNU_WRITE_EEPROM, _("EEPROM"), _("Writes the EEPROM(data) memory."),
            "menu_write_eeprom");
    NewItem(write, ID_MNU_WRITE_FUSES, _("Fuse Bits and Lock Bits"),
            _("Writes The Fuse Bits and Lock Bits."), "menu_write_fuses");
    write->AppendSeparator();
    NewItem(write, ID_MNU_WRITE_ALL, _("All\tCtrl+W"),
            _("Writes the whole chip in one shot. Flash,EEPROM,Fuse Bits and Lock Bits."),
            "menu_write_all");
    write->AppendSeparator();
    NewItem(write, ID_MNU_COPY_AVRDUDE, _("Copy as avrdude Command"),
            _("Copies the vornix-avrdude command that writes this job: chip, files and ticked fuses."));
    WxMenuBar->Append(write, _("Write"));

    auto* verify = new wxMenu();
    NewItem(verify, ID_MNU_VERIFY_FLASH, _("Flash") + "\tCtrl+Shift+V",
            _("Compares the chip's flash with the loaded image."));
    NewItem(verify, ID_MNU_VERIFY_EEPROM, _("EEPROM"), _("Compares the chip's EEPROM with the loaded image."));
    verify->AppendSeparator();
    NewItem(verify, ID_MNU_VERIFY_ALL, _("All") + "\tCtrl+Alt+V",
            _("Compares the chip with the loaded images."));
    WxMenuBar->Append(verify, _("Verify"));

    auto* erase = new wxMenu();
    NewItem(erase, ID_MNU_CHIP_ERASE, _("Chip Erase") + "\tCtrl+E", _("Erase the whole chip."), "menu_erase");
    WxMenuBar->Append(erase, _("Erase"));

    WxMenuBar->Append(new wxMenu(), _("Chip"));

    auto* settings = new wxMenu();
    auto* mode = new wxMenu();
    NewItem(mode, ID_MNU_MODE_ISP, _("ISP"), _("Programs Chip Using The Onboard ISP Port (6 PINs)."));
    NewItem(mode, ID_MNU_MODE_ZIF, _("ZIF Socket"), _("Programs Chip Using Inbuilt ZIF Socket."));
    settings->Append(ID_MNU_PROGRAMMING_MODE, _("Programming Mode"), mode);
    NewItem(settings, ID_MNU_RECORDING_SETTINGS, _("Recording Settings ..."),
            _("Change Recording Settings."));
    NewItem(settings, ID_MNU_VERIFICATION_SETTINGS, _("Verification Settings ..."),
            _("Setup Verification Settings"));
    NewItem(settings, ID_MNU_HARDWARE_SETTINGS, _("Hardware Settings ..."), wxEmptyString);
    NewItem(settings, ID_MNU_SELECT_LANGUAGE, _("Select Language ..."),
            _("Select your favourite language!"));
    NewItem(settings, ID_MNU_MISC_SETTINGS, _("Misc Settings ..."), wxEmptyString);
    WxMenuBar->Append(settings, _("Settings"));

    auto* tools = new wxMenu();
    NewItem(tools, ID_MNU_SERIAL_TERMINAL, _("Serial Terminal"),
            _("Opens a Serial Terminal Window to Send and Receive Data over USART channel."));
    NewItem(tools, ID_MNU_ACCELEROMETER, _("MPU6050"), _("View live data of MPU6050 chip"));
    tools->AppendSeparator();
    NewItem(tools, ID_MNU_PRODUCTION, _("Production..."),
            _("Programs board after board on every attached programmer at once."));
    WxMenuBar->Append(tools, _("Tools"));

    auto* help = new wxMenu();
    NewItem(help, ID_MNU_HELP_INDEX, _("Index\tF1"), _("Help Topics"), "menu_help_index");
    NewItem(help, ID_MNU_HELP_INSTALLING, _("Installing Hardware."),
            _("How to Install a Compatible Programmer"), "menu_help_installing");
    help->AppendSeparator();
    NewItem(help, ID_MNU_USBASP_WEB, _("USBasp on Web"),
            _("USBasp (simle programmer hardware) Home Page."), "menu_usbasp_web");
    NewItem(help, ID_MNU_HOME_PAGE, _("Halvane Home Page"), _("Online Resources for Microcontrollers."),
            "menu_home_page");
    help->AppendSeparator();
    NewItem(help, ID_MNU_ABOUT, _("About"), _("More About Vornix - AVR "), "menu_about");
    WxMenuBar->Append(help, _("Help"));

    SetMenuBar(WxMenuBar);
}

namespace
{
// Chips and recent files are chosen by mouse, the chooser or the number in
// front; there are more of them than keys.
bool TakesMnemonic(const wxMenuItem* item)
{
    const int id = item->GetId();
    return !item->IsSeparator() && !(id >= ID_MNU_CHIP_FIRST && id <= ID_MNU_CHIP_LAST)
           && !(id >= ID_MNU_RECENT_FIRST && id <= ID_MNU_RECENT_LAST);
}

void ApplyMenuMnemonics(wxMenu* menu)
{
    std::vector<wxMenuItem*> items;
    std::vector<wxString> labels;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->GetSubMenu())
            ApplyMenuMnemonics(item->GetSubMenu());
        if (!TakesMnemonic(item))
            continue;
        items.push_back(item);
        labels.push_back(item->GetItemLabel());
    }
    const std::vector<wxString> marked = AssignMnemonics(labels);
    for (size_t i = 0; i < items.size(); ++i)
        if (marked[i] != labels[i])
            items[i]->SetItemLabel(marked[i]);
}
}

void PICProgFrm::ApplyMnemonics()
{
    std::vector<wxString> titles;
    for (size_t i = 0; i < WxMenuBar->GetMenuCount(); ++i)
        titles.push_back(WxMenuBar->GetMenuLabel(i));
    const std::vector<wxString> marked = AssignMnemonics(titles);
    for (size_t i = 0; i < WxMenuBar->GetMenuCount(); ++i)
    {
        WxMenuBar->SetMenuLabel(i, marked[i]);
        ApplyMenuMnemonics(WxMenuBar->GetMenu(i));
    }
}

void PICProgFrm::CreateBanner()
{
    WxBanner = new wxImageCtrl(this, ID_WXBANNER, wxPoint(0, 412), wxSize(620, 48));
    WxBanner->SetImage("./Data/usbiocustom.dll");
    WxBanner->SetBackgroundColour(*wxWHITE);
    WxBanner->SetToolTip(_("Click To Log On ..."));
    WxBanner->SetCursor(HandCursor());
}

void PICProgFrm::FitStatusFields()
{
    // Fields 1 and 2 are 110 pixels wide unless the font needs more for the
    // mode text or the longest chip name.
    const int padding = 16;
    int modeWidth = 110;
    for (const wxString& text : {_("Mode: ISP"), _("Mode: ZIF Socket")})
        modeWidth = std::max(modeWidth, WxStatusBar->GetTextExtent(text).x + padding);
    int chipWidth = std::max(110, WxStatusBar->GetTextExtent(_("Chip:")).x + padding);
    const CAVRChipArray& chips = m_Session.Chips();
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const wxString text = wxString::Format(_("Chip:%s"), chips[i].m_strName);
        chipWidth = std::max(chipWidth, WxStatusBar->GetTextExtent(text).x + padding);
    }
    const int widths[4] = {-2, chipWidth, modeWidth, -1};
    WxStatusBar->SetStatusWidths(4, widths);
}

void PICProgFrm::ShowSelectedChip()
{
    const CAVRChip* chip = SelectedChip();
    WxStatusBar->SetStatusText(wxString::Format(_("Chip:%s"), chip ? chip->m_strName : wxString()),
                               1);
}

void PICProgFrm::ShowMode()
{
    WxStatusBar->SetStatusText(m_nMode == 1 ? _("Mode: ZIF Socket") : _("Mode: ISP"), 2);
}

void PICProgFrm::OnUpdateCommand(wxUpdateUIEvent& event)
{
    event.Enable(IsCommandEnabled(event.GetId(), SelectedChip(), !m_strFlashFile.empty()));
}

void PICProgFrm::OnQuit(wxCommandEvent&) { Close(false); }

void PICProgFrm::OpenLocalPage(const wxString& relative) { OpenInBrowser(LocalPageURL(relative)); }

void PICProgFrm::OnHelpIndex(wxCommandEvent&) { OpenLocalPage("Help/Help.htm"); }

void PICProgFrm::OnHelpTool(wxCommandEvent&) { OpenLocalPage("Help/Help.htm"); }

void PICProgFrm::OnHelpInstalling(wxCommandEvent&) { OpenLocalPage("Help/Installing.htm"); }

void PICProgFrm::OnDonate(wxCommandEvent&) { OpenDonationPage(); }

void PICProgFrm::OnUSBaspWeb(wxCommandEvent&) { OpenInBrowser(kUSBaspHomePage); }

void PICProgFrm::OnHomePage(wxCommandEvent&) { OpenInBrowser(kMakerHomePage); }

void PICProgFrm::OnFanPage(wxCommandEvent&) { OpenInBrowser(kMakerFanPage); }

void PICProgFrm::OnAbout(wxCommandEvent&)
{
    CAboutDlg about(this, -1, "Title");
    about.SetBackgroundColour(*wxWHITE);
    about.ShowModal();
}

void PICProgFrm::OnRecordingSettings(wxCommandEvent&) { ShowSettingsDialog(this, 0); }

void PICProgFrm::OnVerificationSettings(wxCommandEvent&) { ShowSettingsDialog(this, 1); }

void PICProgFrm::OnHardwareSettings(wxCommandEvent&) { ShowSettingsDialog(this, 2); }

void PICProgFrm::OnSelectLanguage(wxCommandEvent&) { ShowSettingsDialog(this, 3); }

void PICProgFrm::OnMiscSettings(wxCommandEvent&) { ShowSettingsDialog(this, 4); }

void PICProgFrm::OnPopupTimer(wxTimerEvent&)
{
    WxTimerPopup->Stop();
    ShowAppealIfDue();
}

void PICProgFrm::ShowAppealIfDue()
{
    if (PopupFreq != RunCount)
        return;
    HelpUs appeal(this, -1, _("Caption"));
    appeal.ShowModal();
    ResetRunCount();
}

// The notebook, its grids and the banner follow the window's size; the
// minimum size keeps the window from getting smaller than the fitted one.
void PICProgFrm::OnSize(wxSizeEvent& event) { event.Skip(); }
