#include "frame/DUZAvidFrm.h"

#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "chips/ChipDatabase.h"
#include "chips/ChipDetection.h"
#include "frame/ChipChooserDlg.h"
#include "frame/ChipMenuLimit.h"
#include "session/ProgrammingRequests.h"
#include "tasks/ProgressDlg.h"

bool PICProgFrm::ReadChips()
{
    CAVRChipArray chips;
    const bool complete = ReadChipDatabase(ChipDatabasePath(), chips);
    KeepMenuChips(chips);
    m_Session.SetChipDatabase(chips, ChipDatabasePath());
    // Without chips the window still opens, so say why it cannot program.
    if (chips.IsEmpty())
        wxLogError("%s", _("No chip could be read from chips.xml: the commands that need a chip are disabled."));
    if (!complete)
        return false;

    wxMenu* menu = FindMenuByTitle(_("Chip"));
    if (!menu || chips.IsEmpty())
        return true;
    // Detection and the chooser choose among the listed chips, so they come
    // with them.
    menu->Append(ID_MNU_CHOOSE_CHIP, _("Choose Chip...") + "\tCtrl+K",
                 _("Finds a chip by its name or avrdude part id and selects it."));
    menu->Append(ID_MNU_DETECT_CHIP, _("Detect Chip") + "\tCtrl+D",
                 _("Reads the signature of the chip on the programmer and selects that chip."));
    menu->AppendSeparator();
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        menu->AppendRadioItem(ID_MNU_CHIP_FIRST + static_cast<int>(i), chips[i].m_strName,
                              FormatChipHelp(chips[i]));
    }
    return true;
}

void PICProgFrm::OnChooseChip(wxCommandEvent&)
{
    if (m_Session.Chips().IsEmpty())
        return;
    ChipChooserDlg chooser(this, m_Session.Chips(), m_Session.SelectedIndex());
    if (chooser.ShowModal() != wxID_OK)
        return;
    SelectChip(chooser.Chosen());
    if (wxMenuItem* item = WxMenuBar->FindItem(ID_MNU_CHIP_FIRST + static_cast<int>(chooser.Chosen())))
        item->Check(true);
}

void PICProgFrm::OnSelectChip(wxCommandEvent& event)
{
    const int index = event.GetId() - ID_MNU_CHIP_FIRST;
    if (index < 0 || static_cast<size_t>(index) >= m_Session.Chips().GetCount())
        return;
    SelectChip(static_cast<size_t>(index));
}

void PICProgFrm::SelectChip(size_t index)
{
    const bool other = !SelectedChip() || index != m_Session.SelectedIndex();
    if (!m_Session.SelectChip(index))
        return;
    // The boxes keep their texts, but what was ticked for the last chip is
    // no choice made for this one.
    if (other)
        for (wxCheckBox* tick : {WxCheckLFuse, WxCheckHFuse, WxCheckEFuse, WxCheckLock, WxCheckCalib})
            tick->SetValue(false);
    ShowSelectedChip();
    ResizeViews(*SelectedChip());
    UpdateFuseControls(*SelectedChip());
}

// The progress window says what was read and which chip is taken; the
// selection follows once it has closed.
void PICProgFrm::OnDetectChip(wxCommandEvent&)
{
    const auto dlg = RunProgrammingTask(ProgCommand::DetectChip);
    if (!dlg || dlg->m_bAborted)
        return;
    const std::vector<size_t> found = ChipsWithSignature(m_Session.Chips(), dlg->m_nSignature);
    if (found.empty())
        return;
    SelectChipAndTick(found.front());
}

void PICProgFrm::SelectChipAndTick(size_t index)
{
    SelectChip(index);
    if (wxMenuItem* item = WxMenuBar->FindItem(ID_MNU_CHIP_FIRST + static_cast<int>(index)))
        item->Check(true);
}

// The log has named the chip found; taking it is one answer away, as Chip,
// Detect Chip would take it.
void PICProgFrm::OfferFoundChip(const TaskRequest& result)
{
    if (!result.m_bWrongChipRefused)
        return;
    const std::vector<size_t> found = ChipsWithSignature(m_Session.Chips(), result.m_nSignature);
    if (found.empty() || found.front() == m_Session.SelectedIndex())
        return;
    const wxString name = m_Session.Chips()[found.front()].m_strName;
    if (wxMessageBox(wxString::Format(_("Select %s?"), name), _("Confirm"), wxYES_NO | wxICON_QUESTION | wxCENTRE,
                     this)
        == wxYES)
        SelectChipAndTick(found.front());
}

void PICProgFrm::OnChipInfo(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    wxMessageBox(FormatChipInfo(*chip), "Message", wxOK | wxCENTRE, this);
}
