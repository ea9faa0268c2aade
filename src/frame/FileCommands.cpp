#include "frame/DUZAvidFrm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/app.h>
#include <wx/confbase.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/utils.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "frame/CommandRules.h"
#include "frame/FileFolders.h"
#include "frame/FileFuses.h"
#include "frame/FlashFileRules.h"
#include "frame/OutsideFiles.h"
#include "frame/RecentFiles.h"
#include "hex/FileWatch.h"
#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "hex/MemoryFile.h"
#include "hex/SaveOptionDlg.h"
#include "misc/Notifications.h"
#include "session/ProgrammingRequests.h"
#include "settings/ConfigStore.h"
#include "settings/Settings.h"
#include "tasks/ProgressDlg.h"

namespace
{
constexpr int kFileWatchMs = 250;
constexpr int kFlashPage = 0;
constexpr int kEEPROMPage = 1;
constexpr int kFusePage = 2;

void ShowHexError(PICProgFrm& frame, const wxString& text)
{
    wxMessageBox(text, _("HEX File Error"), wxOK | wxICON_ERROR | wxCENTRE, &frame);
}

// The "Message" caption of these boxes is not translated.
void ShowInfo(PICProgFrm& frame, const wxString& text)
{
    wxMessageBox(text, "Message", wxOK | wxCENTRE, &frame);
}

// A file that is no sound Intel HEX, ELF, S-record or binary file: one box
// that says what is wrong with it.
void ShowFileError(PICProgFrm& frame, const wxString& path, const wxString& reason)
{
    wxMessageBox(path + "\n" + reason, _("File Error"), wxOK | wxICON_ERROR | wxCENTRE, &frame);
}

// Asks a file dialog for a path of `kind`; empty when the user cancels. The
// dialog starts in the folder last used for that kind (else the user's home)
// and remembers the chosen one; the open dialog preselects the kind's filter.
wxString AskPath(wxFileDialog* dialog, FileKind kind)
{
    dialog->SetDirectory(StartFolder(*OpenConfigStore(), kind, wxGetHomeDir(), wxGetCwd()));
    if (dialog->GetWindowStyle() & wxFD_OPEN)
        dialog->SetFilterIndex(FilterIndexFor(kind));
    if (dialog->ShowModal() != wxID_OK)
        return wxString();
    const wxString path = dialog->GetPath();
    RememberFolder(*OpenConfigStore(), kind, path);
    return path;
}

void AnnounceAutoReload(wxSound& sound)
{
    if (sound.IsOk())
    {
        // Without a sound device there is nothing to hear, and nothing to
        // tell the user either.
        wxLogNull quiet;
        sound.Play(wxSOUND_ASYNC);
    }
    if (auto* app = dynamic_cast<Notifications*>(wxTheApp))
        app->ShowNotification(_("Files Reloaded"));
}
}

void PICProgFrm::ShowReloadState()
{
    const bool enabled =
        IsCommandEnabled(ID_MNU_RELOAD, SelectedChip(), !m_strFlashFile.empty());
    WxToolBar->EnableTool(ID_MNU_RELOAD, enabled);
    WxMenuBar->Enable(ID_MNU_RELOAD, enabled);
}

void PICProgFrm::StartFileWatch()
{
    WxTimerFileWatch->Start(kFileWatchMs, wxTIMER_CONTINUOUS);
}

bool PICProgFrm::TakesElfEEPROM(const AvrElfImage& elf) const
{
    return !elf.eeprom.empty() && elf.eeprom.size() <= m_Session.EEPROMBytes();
}

// An ELF file's EEPROM data is the EEPROM file's as well: avr-gcc puts both
// memories in the one file.
void PICProgFrm::TakeElfEEPROM(const AvrElfImage& elf, const wxString& path)
{
    if (!TakesElfEEPROM(elf))
        return;
    std::memset(m_Session.EEPROM(), 0xFF, EEPROM_IMAGE_SIZE);
    std::copy(elf.eeprom.begin(), elf.eeprom.end(), m_Session.EEPROM());
    m_Unsaved.Set({false, true}, ImageData::Kept);
    m_bEEPROMFileLoaded = true;
    m_strEEPROMFile = path;
    RefreshEEPROMView();
}

bool PICProgFrm::LoadFlash(const wxString& path, FlashLoadKind kind, int recentIndex)
{
    // Taken before reading, so a change made while a message below is open
    // (a build that finishes, say) is still seen as a change afterwards.
    const time_t fileTime = FileModificationTime(path);
    std::vector<uint8_t> loaded(FLASH_IMAGE_SIZE, 0xFF);
    const MemoryFileLoad load =
        LoadMemoryFile(path, FileMemory::Flash, loaded.data(), m_Session.FlashBytes(), SelectedChip());
    if (!load.reason.empty())
    {
        // Nothing of a file that is not sound replaces what is loaded; a
        // reload counts it as seen so the same change is not reported again.
        ShowFileError(*this, path, load.reason);
        if (kind == FlashLoadKind::Reload)
            m_tFlashFileTime = fileTime;
        return false;
    }
    const FlashLoadOutcome outcome = DecideFlashLoad(kind, load.result);
    // Whatever it gave, the load replaces the flash image (a failed one
    // leaves it blank), and an ELF file's EEPROM data the EEPROM image.
    if (!MayReplace(Replacement::File, {true, outcome.success && load.elf && TakesElfEEPROM(*load.elf)}))
    {
        // Declined as a reload question answered No: asked again at the
        // file's next change.
        if (kind == FlashLoadKind::Reload)
            m_tFlashFileTime = fileTime;
        return false;
    }
    std::memcpy(m_Session.Flash(), loaded.data(), FLASH_IMAGE_SIZE);
    m_Unsaved.Set({true, false}, ImageData::Kept);

    if (outcome.blankImage)
        std::memset(m_Session.Flash(), 0xFF, FLASH_IMAGE_SIZE);
    RefreshFlashView();
    if (outcome.error)
        ShowHexError(*this, wxGetTranslation(outcome.error));
    if (outcome.success && load.elf)
        TakeElfEEPROM(*load.elf, path);

    switch (outcome.fileName)
    {
    case FlashLoadOutcome::FileName::Set:
        m_strFlashFile = path;
        break;
    case FlashLoadOutcome::FileName::Clear:
        m_strFlashFile.clear();
        break;
    case FlashLoadOutcome::FileName::Keep:
        break;
    }
    ShowReloadState();
    SetTitle(outcome.titleWithPath ? wxString::Format("Vornix - AVR %s", path)
                                         : wxString("Vornix - AVR [NO FILES LOADED]"));

    if (outcome.listAsRecent)
    {
        if (recentIndex >= 0)
        {
            MoveRecentFileToTop(m_strRecentFiles, recentIndex);
            UpdateRecentFilesMenu();
        }
        else
        {
            AddRecentFile(path);
        }
    }
    if (outcome.recordTime)
        m_tFlashFileTime = fileTime;
    switch (outcome.watch)
    {
    case FlashLoadOutcome::Watch::Start:
        StartFileWatch();
        break;
    case FlashLoadOutcome::Watch::Stop:
        WxTimerFileWatch->Stop();
        break;
    case FlashLoadOutcome::Watch::Leave:
        break;
    }

    if (kind != FlashLoadKind::Reload)
    {
        WxNotebook->SetSelection(kFlashPage);
        if (outcome.success && load.elf)
            OfferFileFuses(*load.elf, path);
    }
    return outcome.success;
}

void PICProgFrm::OnOpenFlash(wxCommandEvent&)
{
    const wxString path = AskPath(WxOpenFileDialog, FileKind::Flash);
    if (!path.empty())
        OpenFlashFile(path);
}

void PICProgFrm::OpenFlashFile(const wxString& path)
{
    LoadFlash(path, FlashLoadKind::Open);
}

void PICProgFrm::OnOpenRecent(wxCommandEvent& event)
{
    const int index = event.GetId() - ID_MNU_RECENT_FIRST;
    if (index < 0 || index >= kRecentFileCount)
        return;
    const wxString path = m_strRecentFiles[index];
    if (path == _("<NONE>"))
        return;
    LoadFlash(path, FlashLoadKind::OpenRecent, index);
}

void PICProgFrm::OnOpenEEPROM(wxCommandEvent&)
{
    const wxString path = AskPath(WxOpenFileDialog, FileKind::EEPROM);
    if (!path.empty())
        OpenEEPROMFile(path);
}

void PICProgFrm::OpenEEPROMFile(const wxString& path)
{
    const uint32_t size = m_Session.EEPROMBytes();
    std::vector<uint8_t> loaded(EEPROM_IMAGE_SIZE, 0xFF);
    const MemoryFileLoad load = LoadMemoryFile(path, FileMemory::EEPROM, loaded.data(), size, SelectedChip());
    if (!load.reason.empty())
    {
        // What was loaded stays: nothing of this file is taken.
        ShowFileError(*this, path, load.reason);
        return;
    }
    if (!MayReplace(Replacement::File, {false, true}))
        return;
    std::memcpy(m_Session.EEPROM(), loaded.data(), EEPROM_IMAGE_SIZE);
    m_Unsaved.Set({false, true}, ImageData::Kept);
    const HexLoadResult result = load.result;
    // Data from the file, also the part of an oversized one, is the user's
    // to write; a blank image left by a failed load is not.
    m_bEEPROMFileLoaded = result == HEX_LOAD_OK || result == HEX_LOAD_TOO_LARGE;
    m_strEEPROMFile = path;
    switch (result)
    {
    case HEX_LOAD_OK:
        // The message names an Intel HEX file: the other formats show in
        // the EEPROM view without it.
        if (load.format == FileFormat::IntelHex)
            ShowInfo(*this, _("HEX file Loaded Successfuly"));
        break;
    case HEX_LOAD_TOO_LARGE:
        // The records before the oversized one stay in the image.
        ShowHexError(*this, _("This HEX file is too large for selected AVR "
                              "Microcontroller's EEPROM Memory"));
        break;
    case HEX_LOAD_CORRUPT:
        ShowHexError(*this, _("Corrupt HEX file"));
        std::memset(m_Session.EEPROM(), 0xFF, size);
        break;
    case HEX_LOAD_NOT_FOUND:
        break;
    }
    RefreshEEPROMView();
    WxNotebook->SetSelection(kEEPROMPage);
    if (load.elf)
        OfferFileFuses(*load.elf, path);
}

void PICProgFrm::OfferFileFuses(const AvrElfImage& elf, const wxString& path)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip || (elf.fuses.empty() && !elf.lock))
        return;
    const FileFuseValues values = FuseValuesOfFile(elf, *chip);
    if (values.listing.empty())
        return;
    // The values go into the fuse boxes, ticked, whatever the answer: a
    // write now or later goes through the fuse page's Write Fuses command,
    // with the same checks and questions as values typed in.
    std::optional<wxString> texts[FUSE_BOX_COUNT];
    const auto ticks = FuseWriteTicks();
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
    {
        ticks[i]->SetValue(values.bytes[i].has_value());
        if (values.bytes[i])
            texts[i] = wxString::Format("%02X", *values.bytes[i]);
    }
    PutFuseValues(texts, {FuseValueOrigin::Kind::File, chip->m_strName, path});
    if (wxMessageBox(wxString::Format(_("This file also holds fuse values, now in the fuse boxes:\n%s\n\n"
                                        "Write them to the chip now?"),
                                      values.listing),
                     _("Please Confirm"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE, this) != wxYES)
        return;
    WxNotebook->SetSelection(kFusePage);
    RunProgrammingTask(ProgCommand::WriteFuses);
}

void PICProgFrm::OpenOutsideFile(const wxString& path)
{
    const FileKind kind = OutsideFileKind(path);
    RememberFolder(*OpenConfigStore(), kind, path);
    if (kind == FileKind::EEPROM)
        OpenEEPROMFile(path);
    else
        OpenFlashFile(path);
}

bool PICProgFrm::LoadFlashFile()
{
    if (m_strFlashFile.empty())
    {
        if (MayReplace(Replacement::File, {true, false}))
            std::memset(m_Session.Flash(), 0xFF, FLASH_IMAGE_SIZE);
        return false;
    }
    // A copy: the path must not change under the loader.
    const wxString path = m_strFlashFile;
    return LoadFlash(path, FlashLoadKind::Reload);
}

void PICProgFrm::OnReload(wxCommandEvent&) { ReloadFlashFile(); }

void PICProgFrm::ReloadFlashFile()
{
    if (!m_strFlashFile.empty() && LoadFlashFile())
        StartFileWatch();
}

void PICProgFrm::OnFileWatchTimer(wxTimerEvent&)
{
    // Stopped while the file is looked at, so a question or reload in
    // progress is never entered twice.
    WxTimerFileWatch->Stop();
    time_t changedTime = 0;
    switch (CheckWatchedFile(m_strFlashFile, m_tFlashFileTime, &changedTime))
    {
    case FileWatchStep::Stop:
        return;
    case FileWatchStep::Continue:
        StartFileWatch();
        return;
    case FileWatchStep::Changed:
        break;
    }

    if (g_Settings.bAutoReload)
    {
        const bool reloaded = LoadFlashFile();
        StartFileWatch();
        // A failed reload has said so in its own box; no all-clear after it.
        if (reloaded)
            AnnounceAutoReload(m_sndAutoReload);
        return;
    }

    const wxString question =
        wxString::Format(_("File:\n<%s>\nChanged on disk. Reload ?"), m_strFlashFile);
    if (wxMessageBox(question, _("Confirm Reload"), wxYES_NO | wxICON_QUESTION | wxCENTRE, this) ==
        wxYES)
        LoadFlashFile();
    else
        // The time seen before asking: a change made while the question
        // was open is asked about again.
        m_tFlashFileTime = changedTime;
    StartFileWatch();
}

void PICProgFrm::OnSave(wxCommandEvent&) { SaveChosenImages(); }

bool PICProgFrm::SaveChosenImages()
{
    bool flash = false;
    bool eeprom = false;
    {
        CSaveOptionDlg options(this, -1, "Title", wxDefaultPosition, wxDefaultSize,
                               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);
        options.m_bHasEEPROM = m_Session.EEPROMBytes() != 0;
        if (options.ShowModal() != wxID_OK)
            return false;
        flash = options.m_bFlash;
        eeprom = options.m_bEEPROM;
    }
    if (!flash && !eeprom)
    {
        wxMessageBox(_("No Data Saved"), _("Warning"), wxOK | wxICON_WARNING | wxCENTRE, this);
        return false;
    }
    const wxString chosen = AskPath(WxSaveFileDialog, flash ? FileKind::Flash : FileKind::EEPROM);
    if (chosen.empty())
        return false;
    // The filters: Intel HEX, binary, ELF.
    switch (WxSaveFileDialog->GetFilterIndex())
    {
    case 1:
        return SaveBinaryFiles(chosen, flash, eeprom);
    case 2:
        return SaveElfFile(chosen, flash, eeprom);
    default:
        return SaveHexFiles(chosen, flash, eeprom);
    }
}

namespace
{
// The chosen name without the extension the format gives it.
wxString WithoutExtension(const wxString& chosen, const wxString& extension)
{
    return chosen.Lower().EndsWith("." + extension) ? chosen.Left(chosen.length() - extension.length() - 1) : chosen;
}

bool SaveOrTell(PICProgFrm& frame, const wxString& path, bool saved, const wxString& reason)
{
    if (!saved)
        wxMessageBox(_("Cannot Write to file") + "\n" + path + ": " + reason, _("Error"),
                     wxOK | wxICON_ERROR | wxCENTRE, &frame);
    return saved;
}
}

bool PICProgFrm::SaveBinaryFiles(const wxString& chosen, bool flash, bool eeprom)
{
    const wxString stem = WithoutExtension(chosen, "bin");
    wxString reason;
    if (flash)
    {
        if (!SaveOrTell(*this, stem + ".bin", SaveBinaryFile(stem + ".bin", m_Session.Flash(), m_Session.FlashBytes(), &reason),
                        reason))
            return false;
        m_Unsaved.Set({true, false}, ImageData::Kept);
    }
    if (eeprom)
    {
        if (!SaveOrTell(*this, stem + "-eeprom.bin",
                        SaveBinaryFile(stem + "-eeprom.bin", m_Session.EEPROM(), m_Session.EEPROMBytes(), &reason), reason))
            return false;
        m_Unsaved.Set({false, true}, ImageData::Kept);
    }
    ShowInfo(*this, _("File(s) Saved Successfuly"));
    return true;
}

bool PICProgFrm::SaveElfFile(const wxString& chosen, bool flash, bool eeprom)
{
    const wxString path = WithoutExtension(chosen, "elf") + ".elf";
    AvrElfImage image;
    if (flash)
        image.flash.assign(m_Session.Flash(), m_Session.Flash() + m_Session.FlashBytes());
    if (eeprom)
        image.eeprom.assign(m_Session.EEPROM(), m_Session.EEPROM() + m_Session.EEPROMBytes());
    wxString reason;
    if (!SaveOrTell(*this, path, SaveAvrElf(path, image, &reason), reason))
        return false;
    m_Unsaved.Set({flash, eeprom}, ImageData::Kept);
    ShowInfo(*this, _("File(s) Saved Successfuly"));
    return true;
}

bool PICProgFrm::SaveHexFiles(const wxString& chosen, bool flash, bool eeprom)
{
    const HexSaveNames names = MakeHexSaveNames(chosen);
    // Only the files that will be written are named.
    if (flash)
        ShowInfo(*this, names.flash);
    if (eeprom)
        ShowInfo(*this, names.eeprom);

    const struct
    {
        bool chosen;
        const wxString& path;
        const uint8_t* image;
        uint32_t size;
        ImageSet saved;
    } files[] = {
        {flash, names.flash, m_Session.Flash(), m_Session.FlashBytes(), {true, false}},
        {eeprom, names.eeprom, m_Session.EEPROM(), m_Session.EEPROMBytes(), {false, true}},
    };
    for (const auto& file : files)
    {
        if (!file.chosen)
            continue;
        wxString reason;
        if (!SaveHexFile(file.path, file.image, file.size, &reason))
        {
            wxMessageBox(_("Cannot Write to file") + "\n" + file.path + ": " + reason, _("Error"),
                         wxOK | wxICON_ERROR | wxCENTRE, this);
            return false;
        }
        m_Unsaved.Set(file.saved, ImageData::Kept);
    }
    ShowInfo(*this, _("File(s) Saved Successfuly"));
    return true;
}

void PICProgFrm::WatchFlashFile() { StartFileWatch(); }

void PICProgFrm::ForgetFlashFile()
{
    m_strFlashFile.clear();
    WxTimerFileWatch->Stop();
    ShowReloadState();
    SetTitle(_("Vornix - AVR [NO FILES LOADED]"));
}

bool PICProgFrm::MayReplace(Replacement action, ImageSet images)
{
    const wxString question = m_Unsaved.QuestionBefore(action, images);
    if (question.empty())
        return true;
    // No reload of the watched file may come in while the user decides.
    const bool watching = WxTimerFileWatch->IsRunning();
    WxTimerFileWatch->Stop();
    wxMessageDialog box(this, question, _("Unsaved Data"),
                        wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING | wxCENTRE);
    box.SetYesNoCancelLabels(_("&Save"), _("&Discard"), _("&Cancel"));
    bool goOn = false;
    switch (box.ShowModal())
    {
    case wxID_YES:
        // Goes on only when nothing unsaved is left of what it was asked about.
        SaveChosenImages();
        goOn = m_Unsaved.QuestionBefore(action, images).empty();
        break;
    case wxID_NO:
        m_Unsaved.Discard(action, images);
        goOn = true;
        break;
    default:
        break;
    }
    if (watching)
        StartFileWatch();
    return goOn;
}
