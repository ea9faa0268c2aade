#include "frame/DUZAvidFrm.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "frame/ChipChooserDlg.h"
#include "frame/ChipDatabase.h"
#include "frame/ChipDetection.h"
#include "frame/ProgrammingRequests.h"
#include "tasks/ProgressDlg.h"

bool PICProgFrm::ReadChips()
{
    const bool complete = ReadChipDatabase(ChipDatabasePath(), m_Chips);
    // Without chips the window still opens, so say why it cannot program.
    if (m_Chips.IsEmpty())
        wxLogError("%s", _("No chip could be read from chips.xml: the commands that need a chip are disabled."));
    if (!complete)
        return false;

    wxMenu* menu = FindMenuByTitle(_("Chip"));
    if (!menu || m_Chips.IsEmpty())
        return true;
    // Detection and the chooser choose among the listed chips, so they come
    // with them.
    menu->Append(ID_MNU_CHOOSE_CHIP, _("Choose Chip...") + "\tCtrl+K",
                 _("Finds a chip by its name or avrdude part id and selects it."));
    menu->Append(ID_MNU_DETECT_CHIP, _("Detect Chip") + "\tCtrl+D",
                 _("Reads the signature of the chip on the programmer and selects that chip."));
    menu->AppendSeparator();
    for (size_t i = 0; i < m_Chips.GetCount(); ++i)
    {
        menu->AppendRadioItem(ID_MNU_CHIP_FIRST + static_cast<int>(i), m_Chips[i].m_strName,
                              FormatChipHelp(m_Chips[i]));
    }
    return true;
}

void PICProgFrm::OnChooseChip(wxCommandEvent&)
{
    if (m_Chips.IsEmpty())
        return;
    const CAVRChip* current = SelectedChip();
    ChipChooserDlg chooser(this, m_Chips, current ? static_cast<size_t>(m_nSelectedChip) : 0);
    if (chooser.ShowModal() != wxID_OK)
        return;
    SelectChip(chooser.Chosen());
    if (wxMenuItem* item = WxMenuBar->FindItem(ID_MNU_CHIP_FIRST + static_cast<int>(chooser.Chosen())))
        item->Check(true);
}

void PICProgFrm::OnSelectChip(wxCommandEvent& event)
{
    const int index = event.GetId() - ID_MNU_CHIP_FIRST;
    if (index < 0 || static_cast<size_t>(index) >= m_Chips.GetCount())
        return;
    SelectChip(static_cast<size_t>(index));
}

void PICProgFrm::SelectChip(size_t index)
{
    m_nSelectedChip = static_cast<int32_t>(index);
    ShowSelectedChip();
    ResizeViews(m_Chips[index]);
    UpdateFuseControls(m_Chips[index]);
}

// The progress window says what was read and which chip is taken; the
// selection follows once it has closed.
void PICProgFrm::OnDetectChip(wxCommandEvent&)
{
    const auto dlg = RunProgrammingTask(ProgCommand::DetectChip);
    if (!dlg || dlg->m_bAborted)
        return;
    const std::vector<size_t> found = ChipsWithSignature(m_Chips, dlg->m_nSignature);
    if (found.empty())
        return;
    SelectChip(found.front());
    if (wxMenuItem* item = WxMenuBar->FindItem(ID_MNU_CHIP_FIRST + static_cast<int>(found.front())))
        item->Check(true);
}

void PICProgFrm::OnChipInfo(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    wxMessageBox(FormatChipInfo(*chip), "Message", wxOK | wxCENTRE, this);
}
