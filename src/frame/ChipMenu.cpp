#include "frame/DUZAvidFrm.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "frame/ChipDatabase.h"

bool PICProgFrm::ReadChips()
{
    const bool complete = ReadChipDatabase(ChipDatabasePath(), m_Chips);
    // Without chips the window still opens, so say why it cannot program.
    if (m_Chips.IsEmpty())
        wxLogError("%s", _("No chip could be read from chips.xml: the commands that need a chip are disabled."));
    if (!complete)
        return false;

    wxMenu* menu = FindMenuByTitle(_("Chip"));
    if (!menu)
        return true;
    for (size_t i = 0; i < m_Chips.GetCount(); ++i)
    {
        menu->AppendRadioItem(ID_MNU_CHIP_FIRST + static_cast<int>(i), m_Chips[i].m_strName,
                              FormatChipHelp(m_Chips[i]));
    }
    return true;
}

void PICProgFrm::OnSelectChip(wxCommandEvent& event)
{
    const int index = event.GetId() - ID_MNU_CHIP_FIRST;
    if (index < 0 || static_cast<size_t>(index) >= m_Chips.GetCount())
        return;
    m_nSelectedChip = index;
    ShowSelectedChip();
    ResizeViews(m_Chips[index]);
    UpdateFuseControls(m_Chips[index]);
}

void PICProgFrm::OnChipInfo(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    wxMessageBox(FormatChipInfo(*chip), "Message", wxOK | wxCENTRE, this);
}
