#include "frame/ChipChooserDlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "chips/ChipDetection.h"
#include "chips/ChipSearch.h"
#include "chips/PartIds.h"

namespace
{
enum Column
{
    kFamily,
    kName,
    kPartId,
    kFlash,
    kEEPROM,
    kSignature,
};
}

ChipChooserDlg::ChipChooserDlg(wxWindow* parent, const CAVRChipArray& chips, size_t selected)
    : wxDialog(parent, wxID_ANY, _("Choose Chip"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_chips(chips), m_nSelected(selected)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("&Search (name or avrdude part id, such as 328, m328p, tiny85):")),
               0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_search = new wxTextCtrl(this, ID_SEARCH, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    sizer->Add(m_search, 0, wxEXPAND | wxALL, 10);

    m_list = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxSize(-1, 360),
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_list->InsertColumn(kFamily, _("Family"));
    m_list->InsertColumn(kName, _("Chip"));
    m_list->InsertColumn(kPartId, _("avrdude"));
    m_list->InsertColumn(kFlash, _("Flash"), wxLIST_FORMAT_RIGHT);
    m_list->InsertColumn(kEEPROM, _("EEPROM"), wxLIST_FORMAT_RIGHT);
    m_list->InsertColumn(kSignature, _("Signature"));
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);

    ShowMatches();
    // Every column as wide as its widest text, the list showing them all.
    int width = 0;
    for (int c = kFamily; c <= kSignature; ++c)
    {
        m_list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        width += m_list->GetColumnWidth(c);
    }
    m_list->SetMinSize(wxSize(width + 30, 360));
    sizer->SetSizeHints(this);
    CentreOnParent();

    m_search->Bind(wxEVT_TEXT, &ChipChooserDlg::OnSearch, this);
    m_search->Bind(wxEVT_TEXT_ENTER, &ChipChooserDlg::OnEnter, this);
    m_search->Bind(wxEVT_KEY_DOWN, &ChipChooserDlg::OnSearchKey, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &ChipChooserDlg::OnActivated, this);
    Bind(wxEVT_BUTTON, &ChipChooserDlg::OnOK, this, wxID_OK);
    m_search->SetFocus();
}

void ChipChooserDlg::ShowMatches()
{
    const wxString query = m_search->GetValue();
    const ChipSearchResult found = SearchChips(m_chips, query);
    m_rows = found.chips;
    m_list->Freeze();
    m_list->DeleteAllItems();
    long highlight = found.chips.empty() ? -1 : static_cast<long>(found.best);
    for (size_t row = 0; row < m_rows.size(); ++row)
    {
        const CAVRChip& chip = m_chips[m_rows[row]];
        const long item = m_list->InsertItem(static_cast<long>(row), FamilyName(FamilyOf(chip.m_strName)));
        m_list->SetItem(item, kName, chip.m_strName);
        m_list->SetItem(item, kPartId, PartIdOfChip(chip.m_strName));
        m_list->SetItem(item, kFlash, wxString::Format("%u", chip.m_nFlashSize));
        m_list->SetItem(item, kEEPROM, wxString::Format("%u", chip.m_nEEPROMSize));
        m_list->SetItem(item, kSignature, FormatSignature(chip.m_nSignature));
        // Without a query the chip selected now is the one highlighted.
        if (query.Strip(wxString::both).empty() && m_rows[row] == m_nSelected)
            highlight = static_cast<long>(row);
    }
    m_list->Thaw();
    Highlight(highlight);
    FindWindow(wxID_OK)->Enable(!m_rows.empty());
}

void ChipChooserDlg::Highlight(long row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
}

void ChipChooserDlg::OnSearch(wxCommandEvent&) { ShowMatches(); }

// Up and down in the search box move through the list, so the hands stay on
// the keyboard.
void ChipChooserDlg::OnSearchKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key != WXK_UP && key != WXK_DOWN)
    {
        event.Skip();
        return;
    }
    const long current = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    Highlight(current + (key == WXK_DOWN ? 1 : -1));
}

void ChipChooserDlg::OnEnter(wxCommandEvent&)
{
    if (HighlightedRow() >= 0)
        EndModal(wxID_OK);
}

void ChipChooserDlg::OnActivated(wxListEvent&)
{
    if (HighlightedRow() >= 0)
        EndModal(wxID_OK);
}

void ChipChooserDlg::OnOK(wxCommandEvent& event)
{
    if (HighlightedRow() >= 0)
        event.Skip();
}

long ChipChooserDlg::HighlightedRow() const
{
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? row : -1;
}

size_t ChipChooserDlg::Chosen() const
{
    const long row = HighlightedRow();
    return row < 0 ? m_nSelected : m_rows[row];
}
