// File > Back Up Chip... and Restore Chip...: a whole chip in one ELF file.
#include "frame/DUZAvidFrm.h"

#include <vector>

#include <wx/confbase.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "frame/FileFolders.h"
#include "hex/AvrElf.h"
#include "hex/HexSaver.h"
#include "settings/ConfigStore.h"
#include "tasks/ChipBackup.h"
#include "tasks/ProgressDlg.h"
#include "tasks/TaskRequest.h"

namespace
{
// Asks for the backup file; empty when cancelled. Starts in the folder of
// flash files and remembers the one chosen.
wxString AskBackupPath(wxWindow* parent, const wxString& title, const wxString& name, long style)
{
    wxFileDialog dialog(parent, title, wxEmptyString, name, _("ELF files (*.elf)|*.elf"), style);
    dialog.SetDirectory(StartFolder(*OpenConfigStore(), FileKind::Flash, wxGetHomeDir(), wxGetCwd()));
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    RememberFolder(*OpenConfigStore(), FileKind::Flash, dialog.GetPath());
    return dialog.GetPath();
}

void ShowError(wxWindow* parent, const wxString& path, const wxString& reason)
{
    wxMessageBox(path + "\n" + reason, _("Error"), wxOK | wxICON_ERROR | wxCENTRE, parent);
}
}

void PICProgFrm::OnBackupChip(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    const wxString path =
        AskBackupPath(this, _("Back Up Chip..."), chip->m_strName + ".elf", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty())
        return;
    wxString reason;
    if (!CanSaveHexFile(path, &reason))
    {
        ShowError(this, path, _("Cannot Write to file") + ": " + reason);
        return;
    }
    // The backup reads into images of its own: the loaded files stay.
    std::vector<uint8_t> flash(FLASH_IMAGE_SIZE, 0xFF), eeprom(EEPROM_IMAGE_SIZE, 0xFF);
    TaskRequest task = m_Session.Request(BackupTasks(*chip));
    task.m_pFlash = flash.data();
    task.m_pEEPROM = eeprom.data();
    const auto done = RunPreparedTask(task);
    if (!done->m_bDataValid || done->m_bAborted)
    {
        wxMessageBox(_("No Data Read !"), _("Read Error !"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    if (!SaveAvrElf(path, BackupImage(*done, *chip), &reason))
    {
        ShowError(this, path, _("Cannot Write to file") + ": " + reason);
        return;
    }
    wxMessageBox(wxString::Format(_("The chip was backed up to\n%s"), path), "Message", wxOK | wxCENTRE, this);
}

void PICProgFrm::OnRestoreChip(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    const wxString path = AskBackupPath(this, _("Restore Chip..."), wxEmptyString, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty())
        return;
    AvrElfImage image;
    wxString reason;
    std::vector<uint8_t> flash(FLASH_IMAGE_SIZE, 0xFF), eeprom(EEPROM_IMAGE_SIZE, 0xFF);
    TaskRequest task;
    task.m_pFlash = flash.data();
    task.m_pEEPROM = eeprom.data();
    if (!ReadAvrElf(path, image, reason) || !(task.m_nTasks = PrepareRestore(image, *chip, task, reason)))
    {
        ShowError(this, path, reason);
        return;
    }
    if (wxMessageBox(wxString::Format(_("Restoring erases the chip and writes everything in\n%s\nback to it. "
                                        "Continue?"),
                                      path),
                     _("Please Confirm"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE, this) != wxYES)
        return;
    // The task judges fuse values from a file against the chip's, as typed
    // ones. The file's images, not the window's, go to the chip.
    m_Session.Prepare(task, task.m_nTasks);
    task.m_pFlash = flash.data();
    task.m_pEEPROM = eeprom.data();
    RunPreparedTask(task);
}
