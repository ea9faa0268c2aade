#include "frame/DUZAvidFrm.h"

#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include "frame/ProgrammingRequests.h"
#include "tasks/ProgressDlg.h"

namespace
{
// Notebook pages the read commands bring to the front.
constexpr size_t FLASH_PAGE = 0;
constexpr size_t EEPROM_PAGE = 1;

// A read that gave no usable data: its message, then the images it was to
// fill show the erased value.
void ReportNoData(PICProgFrm& frame, ProgCommand command)
{
    const ReadFailureNotice notice = NoDataNotice(command);
    wxMessageBox(notice.message, notice.caption, wxOK | wxICON_ERROR | wxCENTRE, &frame);
    EraseUnreadImages(command, *frame.SelectedChip(), frame.m_FlashImage, frame.m_EEPROMImage);
}

// Runs a task that writes the flash. A write that passed verification is
// one more burnt chip for the donation appeal, whose counters
// (IncrementChipsBurnt) are not part of the program yet.
void RunFlashWrite(ProgressDlg& dlg)
{
    dlg.ShowModal();
}
}

std::unique_ptr<ProgressDlg> PICProgFrm::NewProgressDlg(ProgCommand command)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return nullptr;
    auto dlg = std::make_unique<ProgressDlg>(this, wxID_ANY, _("Title"), wxDefaultPosition,
                                             wxDefaultSize, PROGRESS_DLG_STYLE);
    const CommandRequest request = RequestFor(command, *chip);
    dlg->m_pProg = &m_Prog;
    dlg->m_pChip = chip;
    if (request.flashImage)
        dlg->m_pFlash = m_FlashImage;
    if (request.eepromImage)
        dlg->m_pEEPROM = m_EEPROMImage;
    dlg->m_nTasks = request.tasks;
    return dlg;
}

void PICProgFrm::OnReadFlash(wxCommandEvent&)
{
    const auto dlg = NewProgressDlg(ProgCommand::ReadFlash);
    if (!dlg)
        return;
    dlg->ShowModal();
    if (!dlg->m_bDataValid)
        ReportNoData(*this, ProgCommand::ReadFlash);
    RefreshFlashView();
    WxNotebook->SetSelection(FLASH_PAGE);
}

void PICProgFrm::OnReadEEPROM(wxCommandEvent&)
{
    const auto dlg = NewProgressDlg(ProgCommand::ReadEEPROM);
    if (!dlg)
        return;
    dlg->ShowModal();
    if (!dlg->m_bDataValid)
        ReportNoData(*this, ProgCommand::ReadEEPROM);
    RefreshEEPROMView();
    WxNotebook->SetSelection(EEPROM_PAGE);
}

// The page in front stays as it is.
void PICProgFrm::OnReadAll(wxCommandEvent&)
{
    const auto dlg = NewProgressDlg(ProgCommand::ReadAll);
    if (!dlg)
        return;
    dlg->ShowModal();
    if (!dlg->m_bDataValid)
        ReportNoData(*this, ProgCommand::ReadAll);
    RefreshFlashView();
    if (SelectedChip()->m_nEEPROMSize != 0)
        RefreshEEPROMView();
    ShowReadFuses(*dlg);
}

void PICProgFrm::OnWriteFlash(wxCommandEvent&)
{
    if (const auto dlg = NewProgressDlg(ProgCommand::WriteFlash))
        RunFlashWrite(*dlg);
}

void PICProgFrm::OnWriteEEPROM(wxCommandEvent&)
{
    if (const auto dlg = NewProgressDlg(ProgCommand::WriteEEPROM))
        dlg->ShowModal();
}

void PICProgFrm::OnWriteAll(wxCommandEvent&)
{
    const auto dlg = NewProgressDlg(ProgCommand::WriteAll);
    if (dlg && CollectFuseValues(*dlg))
        RunFlashWrite(*dlg);
}

void PICProgFrm::OnChipErase(wxCommandEvent&)
{
    if (!SelectedChip())
        return;
    if (wxMessageBox(_("Are You Sure Want to Erase the Chip ?"), _("Please Confirm"),
                     wxYES_NO | wxICON_NONE | wxCENTRE, this)
        != wxYES)
        return;
    if (const auto dlg = NewProgressDlg(ProgCommand::ChipErase))
        dlg->ShowModal();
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
