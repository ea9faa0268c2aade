#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

#include <wx/frame.h>
#include <wx/sound.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/FuseValueOrigin.h"
#include "chips/AVRChip.h"
#include "frame/FrameIds.h"
#include "session/FuseValues.h"
#include "session/ProgrammingSession.h"
#include "session/UnsavedImages.h"

class ProgressDlg;
struct AvrElfImage;
struct Project;
enum class FlashLoadKind;
enum class ProgCommand;
struct TaskRequest;
class wxBitmapButton;
class wxButton;
class wxBoxSizer;
class wxCheckBox;
class wxFileDialog;
class wxGrid;
class wxGridEvent;
class wxMenu;
class wxMenuBar;
class wxNotebook;
class wxPanel;
class wxStaticBox;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;
class wxToolBar;
class wxImageCtrl;

// The program's main window: every control of the main screen around one
// programming session (chip list, memory images, programmer). Its parts live
// in one file per concern:
// DUZAvidFrm.cpp (layout, menus, command table, simple handlers),
// ChipMenu.cpp, FrameState.cpp, MemoryViews.cpp, FusePage.cpp,
// ProgrammingCommands.cpp, FileCommands.cpp and FrameCounters.cpp.
class PICProgFrm : public wxFrame
{
public:
    PICProgFrm(wxWindow* parent, wxWindowID id = 1, const wxString& title = "PIC Programmer",
               const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_FRAME_STYLE & ~wxCLIP_CHILDREN);
    ~PICProgFrm() override;

    // False when a data file was missing or altered: the window then holds
    // no controls and is never shown; the program ends.
    bool DataFilesValid() const { return m_bDataFilesValid; }

    // The selected chip, or nullptr while the chip list is empty.
    const CAVRChip* SelectedChip() const { return m_Session.SelectedChip(); }

    // The chip list, the selection, the images, the programmer and what was
    // last read from the chip.
    ProgrammingSession& Session() { return m_Session; }
    const ProgrammingSession& Session() const { return m_Session; }

    // What the window shows or keeps besides the session.
    int32_t Mode() const { return m_nMode; }
    int32_t GetChipsBurnt() const { return ChipsBurnt; }
    int32_t GetRunCount() const { return RunCount; }
    int32_t GetPopupFreq() const { return PopupFreq; }
    // The current flash file and its modification time when it was loaded.
    const wxString& FlashFile() const { return m_strFlashFile; }
    time_t FlashFileTime() const { return m_tFlashFileTime; }
    bool EEPROMFileLoaded() const { return m_bEEPROMFileLoaded; }
    const wxString& ProjectFile() const { return m_strProjectFile; }
    // Entry `index` of the Recent Files list; "<NONE>" when empty.
    const wxString& RecentFile(size_t index) const { return m_strRecentFiles[index]; }
    bool HasReloadSound() const { return m_sndAutoReload.IsOk(); }
    // The flash file watch and the appeal's start check; null in a window
    // that was never built (a data file was bad).
    wxTimer* FileWatchTimer() const { return WxTimerFileWatch; }
    wxTimer* PopupTimer() const { return WxTimerPopup; }

    // Chip list (ChipMenu.cpp).
    bool ReadChips();

    // State kept between runs (FrameState.cpp).
    void LoadState();
    void SaveState();
    void AddRecentFile(const wxString& path);
    void UpdateRecentFilesMenu();

    // HEX files (FileCommands.cpp): the commands ask their dialog for a path
    // and hand it on to these.
    void OpenFlashFile(const wxString& path);
    void OpenEEPROMFile(const wxString& path);
    // A loaded ELF file with fuse or lock values: puts them into the fuse
    // boxes, ticked, and asks whether to write them now; Yes writes them
    // through the fuse page's Write Fuses command.
    void OfferFileFuses(const AvrElfImage& elf, const wxString& path);
    // Project files (ProjectCommands.cpp): the window's chip, files, fuses,
    // ISP clock and verification settings; opening one sets them all.
    Project CurrentProject() const;
    // The vornix-avrdude command line of the current job; empty without a
    // chip that has an avrdude part id.
    wxString AvrdudeCommand() const;
    void OpenProjectFile(const wxString& path);
    // True when every chosen file was written.
    bool SaveHexFiles(const wxString& chosen, bool flash, bool eeprom);
    // The save dialog's other formats: raw binary ("name.bin" and
    // "name-eeprom.bin") or one ELF file with both memories.
    bool SaveBinaryFiles(const wxString& chosen, bool flash, bool eeprom);
    bool SaveElfFile(const wxString& chosen, bool flash, bool eeprom);
    // The Save command: asks which images and where, saves them; true when
    // something was saved.
    bool SaveChosenImages();
    // Before `action` replaces `images` (all of them when closing): asks
    // Save / Discard / Cancel when it would lose data read from a chip or
    // edited and not saved. True to go on (nothing to lose, saved, or
    // discarded).
    bool MayReplace(Replacement action, ImageSet images);
    // A file from outside (the command line, a drop): an .eep file as the
    // EEPROM file, any other as the flash file.
    void OpenOutsideFile(const wxString& path);
    // Loads the current flash file again; false when it did not load.
    bool LoadFlashFile();
    // Starts (or restarts) watching the current flash file for changes.
    void WatchFlashFile();
    // The flash image is no longer the current file's (a read replaced or
    // cleared it): no file name in the title, nothing to reload or watch.
    void ForgetFlashFile();
    // The Reload command: loads the current flash file again and watches it.
    void ReloadFlashFile();

    // Memory views (MemoryViews.cpp).
    void BuildFlashView(int words);
    void BuildEEPROMView(int bytes);
    void RefreshFlashView();
    void RefreshEEPROMView();
    void ResizeViews(const CAVRChip& chip);

    // Fuse page (FusePage.cpp).
    void CreateFusePage();
    void UpdateFuseControls(const CAVRChip& chip);
    // Fills the fuse values and write flags of a write request from the
    // ticked boxes; false (after its message) when a ticked box is invalid.
    bool CollectFuseValues(TaskRequest& request);
    // Puts the result of a fuse read into the boxes; dashes when it failed.
    void ShowReadFuses(const TaskRequest& result);
    // The lines under the fuse boxes: what their values mean and where they
    // come from, again whenever a box or the chip changes.
    void UpdateFuseSummary();
    // Opens the bit detail dialog of one fuse byte, or of the lock byte; OK
    // puts its value into the byte's box.
    void ShowFuseBitDetails(FuseByte byte);
    void ShowLockBitDetails();
    void ShowBitDetails(int32_t layoutId, int section, const char* unavailable, FuseBoxIndex index,
                        const wxString& errorCaption);

    // Counters of the donation appeal (FrameCounters.cpp): each change is
    // stored at once and shown in the status bar.
    void IncrementRunCount();
    void ResetRunCount();
    void SetPopupFreq(int32_t popupFreq);
    // One more chip written and verified; at some counts the appeal's
    // interval shortens.
    void IncrementChipsBurnt();

private:
    // The low, high, extended and lock boxes of the fuse page and their
    // Write ticks, in FuseBoxIndex order.
    std::array<wxTextCtrl*, FUSE_BOX_COUNT> FuseValueBoxes() const;
    std::array<wxCheckBox*, FUSE_BOX_COUNT> FuseWriteTicks() const;
    // What those four boxes hold, as a write or a production job takes it.
    void ReadFuseBoxes(FuseBox (&boxes)[FUSE_BOX_COUNT]) const;
    // Loads `path` into the flash image and shows the outcome: messages,
    // title, current file, recent files and file watch. `recentIndex` is the
    // Recent Files entry the path was chosen from, or -1.
    bool LoadFlash(const wxString& path, FlashLoadKind kind, int recentIndex = -1);
    // An ELF file's EEPROM data becomes the EEPROM file's as well.
    void TakeElfEEPROM(const AvrElfImage& elf, const wxString& path);
    // Whether TakeElfEEPROM takes this file's EEPROM data.
    bool TakesElfEEPROM(const AvrElfImage& elf) const;
    // Values the program puts into the fuse boxes (a read, a file, the
    // stored state), not typed: where they came from is noted and shown.
    void PutFuseValues(const std::optional<wxString> (&texts)[FUSE_BOX_COUNT], const FuseValueOrigin& origin);
    // Reload is usable exactly while there is a current flash file.
    void ShowReloadState();
    void StartFileWatch();
    void CreateGUIControls();
    void CreateToolBar();
    void CreateMenus();
    void CreateBanner();
    void FitToolBar();
    void FitStatusFields();
    // Status bar field 1 with the selected chip's name.
    void ShowSelectedChip();
    // Status bar field 2 with the programming mode.
    void ShowMode();
    // Status bar field 3 with the donation appeal's counters.
    void ShowCounters();
    // Makes the chip at this index of the chip list the selected one, as
    // its Chip menu item does.
    void SelectChip(size_t index);
    // Selects the chip and ticks its menu item, as the Chip menu does.
    void SelectChipAndTick(size_t index);
    // After a wrong chip was answered No: offers the chip found instead.
    void OfferFoundChip(const TaskRequest& result);
    // Write Flash and Write All with a blank flash image leave the chip's
    // flash erased; the user is asked first, told what the command will do.
    // True to go on.
    bool ConfirmFlashWrite(const TaskRequest& task);
    // Runs a programming command's task in the progress window
    // (ProgrammingCommands.cpp): fills the request for the selected chip,
    // for fuse writes from the fuse boxes, asks before writing a blank
    // flash image, and shows the window; after a
    // read that gave no data, shows the command's message and erases what
    // it was to read. Returns the finished window for the follow-up, or
    // nullptr when no task ran (no chip, an invalid fuse box, a blank
    // flash write declined).
    std::unique_ptr<ProgressDlg> RunProgrammingTask(ProgCommand command);
    // Runs a task set up in full by its caller (its own images) in the
    // progress window.
    std::unique_ptr<ProgressDlg> RunPreparedTask(const TaskRequest& task);
    // Gives every menu title and item (but the chips and recent files) an
    // Alt+letter of its own, in the language shown.
    void ApplyMnemonics();
    // The menu bar's menu with this (translated) title, or nullptr.
    wxMenu* FindMenuByTitle(const wxString& title) const;
    // Opens a page of the program's data folder in the default browser.
    void OpenLocalPage(const wxString& relative);
    // Shows the donation appeal when this start is the one it waits for.
    void ShowAppealIfDue();

    // Command table.
    void OnSelectChip(wxCommandEvent& event);
    void OnChooseChip(wxCommandEvent& event);
    void OnOpenRecent(wxCommandEvent& event);
    void OnOpenFlash(wxCommandEvent& event);
    void OnOpenEEPROM(wxCommandEvent& event);
    void OnReload(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnReadFlash(wxCommandEvent& event);
    void OnReadEEPROM(wxCommandEvent& event);
    void OnReadFuses(wxCommandEvent& event);
    void OnReadAll(wxCommandEvent& event);
    void OnWriteFlash(wxCommandEvent& event);
    void OnWriteEEPROM(wxCommandEvent& event);
    void OnWriteFusesMenu(wxCommandEvent& event);
    void OnWriteFuses(wxCommandEvent& event);
    void OnWriteAll(wxCommandEvent& event);
    void OnVerifyFlash(wxCommandEvent& event);
    void OnVerifyEEPROM(wxCommandEvent& event);
    void OnVerifyAll(wxCommandEvent& event);
    void OnBackupChip(wxCommandEvent& event);
    void OnRestoreChip(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnCopyAvrdudeCommand(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnChipErase(wxCommandEvent& event);
    void OnModeISP(wxCommandEvent& event);
    void OnModeZIF(wxCommandEvent& event);
    void OnRecordingSettings(wxCommandEvent& event);
    void OnVerificationSettings(wxCommandEvent& event);
    void OnHardwareSettings(wxCommandEvent& event);
    void OnSelectLanguage(wxCommandEvent& event);
    void OnMiscSettings(wxCommandEvent& event);
    void OnSerialTerminal(wxCommandEvent& event);
    void OnAccelerometer(wxCommandEvent& event);
    void OnProduction(wxCommandEvent& event);
    void OnHelpIndex(wxCommandEvent& event);
    void OnHelpTool(wxCommandEvent& event);
    void OnHelpInstalling(wxCommandEvent& event);
    void OnUSBaspWeb(wxCommandEvent& event);
    void OnHomePage(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnChipInfo(wxCommandEvent& event);
    void OnDetectChip(wxCommandEvent& event);
    void OnFanPage(wxCommandEvent& event);
    void OnDonate(wxCommandEvent& event);
    void OnLowFuseDetails(wxCommandEvent& event);
    void OnHighFuseDetails(wxCommandEvent& event);
    void OnExtFuseDetails(wxCommandEvent& event);
    void OnLockDetails(wxCommandEvent& event);
    void OnConfigureClock(wxCommandEvent& event);
    void OnPopupTimer(wxTimerEvent& event);
    void OnFileWatchTimer(wxTimerEvent& event);
    void OnGridCellChange(wxGridEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);

    // Enables or disables a menu item and tool by the command rules.
    void OnUpdateCommand(wxUpdateUIEvent& event);

    ProgrammingSession m_Session;
    int32_t m_nMode;
    int32_t ChipsBurnt;
    int32_t RunCount;
    int32_t PopupFreq;
    wxString m_strFlashFile;
    // The project file last opened or saved; empty when none.
    wxString m_strProjectFile;
    // The EEPROM file last loaded (valid while m_bEEPROMFileLoaded).
    wxString m_strEEPROMFile;
    time_t m_tFlashFileTime;
    // The EEPROM image holds a loaded EEPROM file (not a read or nothing).
    bool m_bEEPROMFileLoaded = false;
    // What of the images exists nowhere else.
    UnsavedImages m_Unsaved;
    wxString m_strRecentFiles[10];
    wxSound m_sndAutoReload;
    wxTimer* WxTimerPopup = nullptr;
    wxMenuBar* WxMenuBar;
    wxFileDialog* WxOpenFileDialog;
    wxFileDialog* WxSaveFileDialog;
    wxTimer* WxTimerFileWatch = nullptr;
    wxStatusBar* WxStatusBar;

    // Fuse page controls.
    wxStaticBox* WxStaticBoxLFuse;
    wxCheckBox* WxCheckLFuse;
    wxStaticText* WxStaticText4;
    wxTextCtrl* WxEditLFuse;
    wxButton* WxButtonLFDetail;
    wxStaticBox* WxStaticBoxHFuse;
    wxCheckBox* WxCheckHFuse;
    wxStaticText* WxStaticText5;
    wxTextCtrl* WxEditHFuse;
    wxButton* WxButtonHFDetail;
    wxStaticBox* WxStaticBoxEFuse;
    wxCheckBox* WxCheckEFuse;
    wxStaticText* WxStaticText6;
    wxTextCtrl* WxEditEFuse;
    wxButton* WxButtonEFDetail;
    wxStaticBox* WxStaticBoxLock;
    wxCheckBox* WxCheckLock;
    wxStaticText* WxStaticText7;
    wxTextCtrl* WxEditLock;
    wxButton* WxButtonLockDetail;
    wxStaticBox* WxStaticBoxCalib;
    wxCheckBox* WxCheckCalib;
    wxStaticText* WxStaticText8;
    wxTextCtrl* WxEditCalib;
    wxButton* WxButtonReadFuse;
    wxButton* WxButtonWriteFuse;
    wxBitmapButton* WxBitmapButtonConfigureClock;
    wxStaticText* WxStaticTextFuseSource = nullptr;
    wxStaticText* WxStaticTextFuseSummary = nullptr;
    wxStaticText* WxStaticTextFuseRisks = nullptr;
    // Where the fuse boxes' values came from.
    FuseValueOrigin m_FuseOrigin;
    // Set while PutFuseValues fills the boxes: no edit of the user's.
    bool m_bPuttingFuseValues = false;

    wxPanel* WxFusePage;
    wxGrid* WxEEPROMGrid;
    wxBoxSizer* WxEEPROMSizer;
    wxPanel* WxEEPROMPage;
    wxGrid* WxFlashGrid;
    wxBoxSizer* WxFlashSizer;
    wxPanel* WxFlashPage;
    wxNotebook* WxNotebook;
    wxBoxSizer* WxMainSizer;
    wxToolBar* WxToolBar;
    // The picture strip under the notebook.
    wxImageCtrl* WxBanner = nullptr;

    bool m_bDataFilesValid = false;
    // The state is saved on destruction only when it was loaded, so a
    // window that never got that far leaves the stored state alone.
    bool m_bStateLoaded = false;

    wxDECLARE_EVENT_TABLE();
};
