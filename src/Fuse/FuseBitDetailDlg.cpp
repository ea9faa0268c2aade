#include "Fuse/FuseBitDetailDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Fuse/FuseLayout.h"

namespace
{
enum Column
{
    COL_BIT,
    COL_NAME,
    COL_DESCRIPTION,
    COL_STATUS,
    COL_DEFAULT,
    COL_COUNT
};

// A fixed size that grows where the platform's font needs more.
wxSize AtLeast(wxWindow* control, const wxSize& size)
{
    const wxSize best = control->GetBestSize();
    return wxSize(std::max(size.x, best.x), std::max(size.y, best.y));
}

// Room a list cell needs beside its text (margins, the sort arrow's place).
constexpr int CELL_MARGIN = 24;
}

wxColour CFuseBitDetailDlg::ChangedBackground() { return wxColour(255, 236, 170); }

wxBEGIN_EVENT_TABLE(CFuseBitDetailDlg, wxDialog)
    EVT_LIST_ITEM_ACTIVATED(CFuseBitDetailDlg::ID_WXLISTCTRL1, CFuseBitDetailDlg::OnItemActivated)
    EVT_BUTTON(CFuseBitDetailDlg::ID_WXBUTTONDEFAULT, CFuseBitDetailDlg::OnLoadDefaults)
    EVT_BUTTON(CFuseBitDetailDlg::ID_WXBUTTONOK, CFuseBitDetailDlg::OnOk)
    EVT_BUTTON(CFuseBitDetailDlg::ID_WXBUTTONCANCEL, CFuseBitDetailDlg::OnCancel)
    EVT_CLOSE(CFuseBitDetailDlg::OnClose)
wxEND_EVENT_TABLE()

CFuseBitDetailDlg::CFuseBitDetailDlg(wxWindow* parent, wxWindowID id, const wxString&, const wxPoint& position,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, _("Fuse Bit Details"), position, size, style)
{
    CreateGUIControls();
    // Escape is the Cancel button.
    SetEscapeId(ID_WXBUTTONCANCEL);
}

void CFuseBitDetailDlg::CreateGUIControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    WxStaticText1 = new wxStaticText(
        this, ID_WXSTATICTEXT1,
        _("This dialog shows the name and discription of each bit in a fuse byte.\nDouble click to toggle state of "
          "any bit.\nTo change the fuse bits to factory defaults click Load default values."));
    sizer->Add(WxStaticText1, 0, wxALL, 5);

    WxListCtrl1 = new wxListCtrl(this, ID_WXLISTCTRL1, wxDefaultPosition, wxSize(680, 150), wxLC_REPORT);
    WxListCtrl1->InsertColumn(COL_BIT, _("Bit No."), wxLIST_FORMAT_LEFT, 50);
    WxListCtrl1->InsertColumn(COL_NAME, _("Name"), wxLIST_FORMAT_LEFT, 100);
    WxListCtrl1->InsertColumn(COL_DESCRIPTION, _("Description"), wxLIST_FORMAT_LEFT, 200);
    WxListCtrl1->InsertColumn(COL_STATUS, _("Status"), wxLIST_FORMAT_LEFT, 150);
    WxListCtrl1->InsertColumn(COL_DEFAULT, _("Default Value"), wxLIST_FORMAT_LEFT, 150);
    sizer->Add(WxListCtrl1, 1, wxALIGN_CENTER | wxALL, 5);

    WxStaticTextChanged = new wxStaticText(this, ID_WXSTATICTEXTCHANGED,
                                           _("Bits that differ from the factory default are shown in bold."));
    sizer->Add(WxStaticTextChanged, 0, wxLEFT | wxRIGHT, 5);

    WxButtonDefault = new wxButton(this, ID_WXBUTTONDEFAULT, _("Load Default Values"));
    WxButtonDefault->SetMinSize(AtLeast(WxButtonDefault, wxSize(150, 25)));
    sizer->Add(WxButtonDefault, 0, wxALL, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    WxButtonOk = new wxButton(this, ID_WXBUTTONOK, _("Ok"));
    WxButtonOk->SetMinSize(AtLeast(WxButtonOk, wxSize(75, 25)));
    row->Add(WxButtonOk, 0, 0, 0);
    WxButtonCancel = new wxButton(this, ID_WXBUTTONCANCEL, _("Cancel"));
    WxButtonCancel->SetMinSize(AtLeast(WxButtonCancel, wxSize(75, 25)));
    row->Add(WxButtonCancel, 0, 0, 0);
    sizer->Add(row, 0, wxALIGN_CENTER | wxALL, 5);

    sizer->Fit(this);
    CentreOnScreen();
}

void CFuseBitDetailDlg::SetLayout(const CFuseLayout& layout, int value)
{
    m_table.SetLayout(layout, value);
    for (int i = 0; i < 8; ++i)
    {
        const long row = WxListCtrl1->InsertItem(i, wxString::Format("%d", i));
        WxListCtrl1->SetItem(row, COL_NAME, layout.BitName(i));
        if (m_table.IsUnimplemented(i))
            WxListCtrl1->SetItemTextColour(row, wxColour(128, 128, 128));
        WxListCtrl1->SetItem(row, COL_DESCRIPTION, wxGetTranslation(layout.BitDetails(i)));
        ShowStatus(i);
        WxListCtrl1->SetItem(row, COL_DEFAULT, FuseBitTable::StatusText(m_table.Default(i)));
    }
    FitList();
}

// Columns widen to their longest text, measured bold as a changed row shows
// it, and the list grows to show all eight rows; the window follows.
void CFuseBitDetailDlg::FitList()
{
    const wxFont bold = WxListCtrl1->GetFont().Bold();
    int width = 0;
    for (int c = 0; c < COL_COUNT; ++c)
    {
        int column = WxListCtrl1->GetColumnWidth(c);
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        WxListCtrl1->GetColumn(c, heading);
        column = std::max(column, WxListCtrl1->GetTextExtent(heading.GetText()).x + CELL_MARGIN);
        for (long r = 0; r < WxListCtrl1->GetItemCount(); ++r)
        {
            int cell = 0;
            WxListCtrl1->GetTextExtent(WxListCtrl1->GetItemText(r, c), &cell, nullptr, nullptr, nullptr, &bold);
            column = std::max(column, cell + CELL_MARGIN);
        }
        WxListCtrl1->SetColumnWidth(c, column);
        width += column;
    }
    // Rows and heading as the list draws them when it can tell, else a guess.
    int rowHeight = WxListCtrl1->GetCharHeight() + 10;
    int heading = rowHeight + 8;
    wxRect first;
    if (WxListCtrl1->GetItemRect(0, first) && first.height > 0)
    {
        rowHeight = first.height;
        heading = first.y + 8;
    }
    const wxSize wanted(std::max(680, width + CELL_MARGIN), std::max(150, heading + rowHeight * 8 + 4));
    WxListCtrl1->SetMinSize(wanted);
    GetSizer()->Fit(this);
    CentreOnScreen();
}

void CFuseBitDetailDlg::ShowStatus(int position)
{
    WxListCtrl1->SetItem(position, COL_STATUS, FuseBitTable::StatusText(m_table.Bit(position)));
    // A changed bit stands out, so a look shows what differs from the factory.
    const bool changed = m_table.DiffersFromDefault(position);
    wxFont font = WxListCtrl1->GetFont();
    if (changed)
        font.MakeBold();
    WxListCtrl1->SetItemFont(position, font);
    WxListCtrl1->SetItemBackgroundColour(position, changed ? ChangedBackground() : WxListCtrl1->GetBackgroundColour());
}

void CFuseBitDetailDlg::OnItemActivated(wxListEvent& event)
{
    const long row = event.GetIndex();
    switch (m_table.ToggleBit(row))
    {
    case FuseBitTable::Toggle::Done:
        ShowStatus(static_cast<int>(row));
        break;
    case FuseBitTable::Toggle::Unimplemented:
        wxMessageBox(_("You cannot change an unimplemented bit!"), "Message", wxOK | wxCENTRE, this);
        break;
    case FuseBitTable::Toggle::Ignored:
        break;
    }
}

void CFuseBitDetailDlg::OnLoadDefaults(wxCommandEvent&)
{
    m_table.LoadDefaults();
    for (int i = 0; i < 8; ++i)
        ShowStatus(i);
}

void CFuseBitDetailDlg::OnOk(wxCommandEvent&) { EndModal(wxID_OK); }

void CFuseBitDetailDlg::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void CFuseBitDetailDlg::OnClose(wxCloseEvent& event)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        event.Skip();
}
