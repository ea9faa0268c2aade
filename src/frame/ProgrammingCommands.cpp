#include "frame/DUZAvidFrm.h"

#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include "session/ProgrammingRequests.h"
#include "tasks/ProgressDlg.h"
#include "tasks/TaskRequest.h"

namespace
{
// Notebook pages the read commands bring to the front.
constexpr size_t FLASH_PAGE = 0;
constexpr size_t EEPROM_PAGE = 1;

// A flash write that passed verification is one more burnt chip; a failed
// write, or one with verification switched off, is none.
void CountBurntChip(PICProgFrm& frame, const ProgressDlg* dlg)
{
    if (dlg && BurnsAChip(*dlg))
        frame.IncrementChipsBurnt();
}
}

std::unique_ptr<ProgressDlg> PICProgFrm::RunProgrammingTask(ProgCommand command)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return nullptr;
    TaskRequest task = m_Session.RequestFor(command, m_bEEPROMFileLoaded);
    // A refused fuse value ends the command before any window is made. The
    // task itself judges the fuse values against what the chip holds.
    if ((task.m_nTasks & TASK_WRITE_FUSES) && !CollectFuseValues(task))
        return nullptr;
    if ((task.m_nTasks & TASK_WRITE_FLASH) && !ConfirmFlashWrite(task))
        return nullptr;
    // A read replaces its images: edits are not lost unasked.
    const ImageSet reads{ReadsFlash(command), ReadsEEPROM(command) && chip->m_nEEPROMSize != 0};
    if (!MayReplace(Replacement::Read, reads))
        return nullptr;

    auto dlg = std::make_unique<ProgressDlg>(this, wxID_ANY, _("Title"), wxDefaultPosition,
                                             wxDefaultSize, PROGRESS_DLG_STYLE);
    static_cast<TaskRequest&>(*dlg) = task;
    // The task reads and writes the images: no reload may change them under
    // it. The watch looks again once the window has closed.
    const bool watching = WxTimerFileWatch->IsRunning();
    WxTimerFileWatch->Stop();
    dlg->ShowModal();

    const ReadFailureNotice noData = NoDataNotice(command);
    if (!dlg->m_bDataValid && !noData.message.empty())
        wxMessageBox(noData.message, noData.caption, wxOK | wxICON_ERROR | wxCENTRE, this);
    // A read that gave no data leaves its images erased.
    m_Session.TakeResult(command, *dlg);
    // What the read put in (or cleared) is no longer the files' data; what
    // it put in exists nowhere else until it is saved.
    const ImageData read = dlg->m_bDataValid ? ImageData::FromChip : ImageData::Kept;
    if (ReadsFlash(command))
        ForgetFlashFile();
    m_Unsaved.Set(reads, read);
    if (ReadsEEPROM(command))
        m_bEEPROMFileLoaded = false;
    if (watching && !m_strFlashFile.empty())
        WatchFlashFile();
    OfferFoundChip(*dlg);
    return dlg;
}

bool PICProgFrm::ConfirmFlashWrite(const TaskRequest& task)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip || !FlashImageBlank(*chip, m_Session.Flash()))
        return true;
    return wxMessageBox(BlankFlashQuestion(task),
                        _("Please Confirm"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE, this)
           == wxYES;
}

void PICProgFrm::OnReadFlash(wxCommandEvent&)
{
    if (!RunProgrammingTask(ProgCommand::ReadFlash))
        return;
    RefreshFlashView();
    WxNotebook->SetSelection(FLASH_PAGE);
}

void PICProgFrm::OnReadEEPROM(wxCommandEvent&)
{
    if (!RunProgrammingTask(ProgCommand::ReadEEPROM))
        return;
    RefreshEEPROMView();
    WxNotebook->SetSelection(EEPROM_PAGE);
}

// The page in front stays as it is.
void PICProgFrm::OnReadAll(wxCommandEvent&)
{
    const auto dlg = RunProgrammingTask(ProgCommand::ReadAll);
    if (!dlg)
        return;
    RefreshFlashView();
    if (SelectedChip()->m_nEEPROMSize != 0)
        RefreshEEPROMView();
    ShowReadFuses(*dlg);
}

void PICProgFrm::OnWriteFlash(wxCommandEvent&)
{
    CountBurntChip(*this, RunProgrammingTask(ProgCommand::WriteFlash).get());
}

void PICProgFrm::OnWriteAll(wxCommandEvent&)
{
    CountBurntChip(*this, RunProgrammingTask(ProgCommand::WriteAll).get());
}

void PICProgFrm::OnWriteEEPROM(wxCommandEvent&) { RunProgrammingTask(ProgCommand::WriteEEPROM); }

// Verification alone: the progress log lists every differing range.
void PICProgFrm::OnVerifyFlash(wxCommandEvent&) { RunProgrammingTask(ProgCommand::VerifyFlash); }

void PICProgFrm::OnVerifyEEPROM(wxCommandEvent&) { RunProgrammingTask(ProgCommand::VerifyEEPROM); }

void PICProgFrm::OnVerifyAll(wxCommandEvent&) { RunProgrammingTask(ProgCommand::VerifyAll); }

std::unique_ptr<ProgressDlg> PICProgFrm::RunPreparedTask(const TaskRequest& task)
{
    auto dlg = std::make_unique<ProgressDlg>(this, wxID_ANY, _("Title"), wxDefaultPosition, wxDefaultSize,
                                             PROGRESS_DLG_STYLE);
    static_cast<TaskRequest&>(*dlg) = task;
    const bool watching = WxTimerFileWatch->IsRunning();
    WxTimerFileWatch->Stop();
    dlg->ShowModal();
    if (watching && !m_strFlashFile.empty())
        WatchFlashFile();
    return dlg;
}

void PICProgFrm::OnChipErase(wxCommandEvent&)
{
    if (!SelectedChip())
        return;
    if (wxMessageBox(_("Are You Sure Want to Erase the Chip ?"), _("Please Confirm"),
                     wxYES_NO | wxICON_NONE | wxCENTRE, this)
        != wxYES)
        return;
    RunProgrammingTask(ProgCommand::ChipErase);
}

void PICProgFrm::OnModeISP(wxCommandEvent&)
{
    m_nMode = 0;
    ShowMode();
}

void PICProgFrm::OnModeZIF(wxCommandEvent&)
{
    m_nMode = 1;
    ShowMode();
}
