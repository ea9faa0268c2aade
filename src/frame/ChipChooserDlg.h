#pragma once

#include <vector>

#include <wx/dialog.h>

#include "chips/AVRChip.h"

class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

// Chip > Choose Chip...: a search box over the chip database (our names and
// avrdude's part ids) and the matching chips grouped by family with their
// memory sizes and signature. Typing narrows the list at once; Enter or OK
// takes the highlighted chip, Escape cancels.
class ChipChooserDlg : public wxDialog
{
public:
    ChipChooserDlg(wxWindow* parent, const CAVRChipArray& chips, size_t selected);

    // The highlighted chip (an index into the database), which OK and Enter
    // take; the chip selected before when nothing matches.
    size_t Chosen() const;

    enum
    {
        ID_SEARCH = 2001,
        ID_LIST = 2002,
    };

private:
    void ShowMatches();
    void Highlight(long row);
    void OnSearch(wxCommandEvent& event);
    void OnSearchKey(wxKeyEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);
    void OnOK(wxCommandEvent& event);
    long HighlightedRow() const;

    const CAVRChipArray& m_chips;
    const size_t m_nSelected;
    // Database index of each row shown.
    std::vector<size_t> m_rows;
    wxTextCtrl* m_search = nullptr;
    wxListCtrl* m_list = nullptr;
};
