#include "Fuse/ClockConfigDlg.h"

#include <wx/checkbox.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "Fuse/FuseLayout.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CClockConfigDlg, wxDialog)
    EVT_COMBOBOX(ID_WXCOMBOBOXCKSOURCE, CClockConfigDlg::OnSourceChosen)
    EVT_COMBOBOX(ID_WXCOMBOBOXOPTION, CClockConfigDlg::OnOptionChosen)
    EVT_COMBOBOX(ID_WXCOMBOBOXSUT, CClockConfigDlg::OnStartupChosen)
    EVT_COMBOBOX(ID_WXCOMBOBOXCKOPT, CClockConfigDlg::OnCkoptChosen)
    EVT_BUTTON(ID_WXBITMAPBUTTONOK, CClockConfigDlg::OnOk)
    EVT_BUTTON(ID_WXBITMAPBUTTONCANCEL, CClockConfigDlg::OnCancel)
    EVT_CLOSE(CClockConfigDlg::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
wxBitmap Picture(const char* path)
{
    wxBitmap bitmap;
    bitmap.LoadFile(path, wxBITMAP_TYPE_PNG);
    return bitmap;
}

void ShowMessage(wxWindow* parent, const wxString& text)
{
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE, parent);
}
}

CClockConfigDlg::CClockConfigDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    CreateGUIControls();
    // Escape is the Cancel button.
    SetEscapeId(ID_WXBITMAPBUTTONCANCEL);
}

CClockConfigDlg::~CClockConfigDlg() = default;

wxBoxSizer* CClockConfigDlg::AddRow(wxBoxSizer* column, wxStaticBitmap*& error, wxWindowID errorId,
                                    wxComboBox*& list, wxWindowID listId, wxButton*& help, wxWindowID helpId)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    error = new wxStaticBitmap(this, errorId, Picture("./Images/icons/error24.png"), wxDefaultPosition,
                               wxSize(24, 24));
    error->Hide();
    row->Add(error, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The given 21 pixels are less than a GTK combo box needs: the height
    // grows to fit.
    list = new wxComboBox(this, listId, wxEmptyString, wxDefaultPosition, wxSize(480, -1), 0, nullptr,
                          wxCB_READONLY);
    row->Add(list, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    help = new wxButton(this, helpId, _("Help ..."), wxDefaultPosition, wxSize(75, -1));
    row->Add(help, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    return row;
}

void CClockConfigDlg::CreateGUIControls()
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    const auto label = [this, column](wxStaticText*& text, wxWindowID id, const wxString& caption) {
        text = new wxStaticText(this, id, caption);
        column->Add(text, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    };

    label(WxStaticText1, ID_WXSTATICTEXT1, _("Configure AVR Clock Source"));
    WxStaticText1->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    label(WxStaticText2, ID_WXSTATICTEXT2, _("Main AVR Clock Source"));
    AddRow(column, WxErrorSource, ID_WXERRORSOURCE, WxComboBoxCkSource, ID_WXCOMBOBOXCKSOURCE,
           WxButtonCkSourceHlp, ID_WXBUTTONCKSOURCEHLP);
    label(WxStaticTextOption, ID_WXSTATICTEXTOPTION, _("Option"));
    AddRow(column, WxErrorOption, ID_WXERROROPTION, WxComboBoxOption, ID_WXCOMBOBOXOPTION, WxButtonOptionHlp,
           ID_WXBUTTONOPTIONHLP);
    label(WxStaticText3, ID_WXSTATICTEXT3, _("Start-up Time"));
    AddRow(column, WxErrorSUT, ID_WXERRORSUT, WxComboBoxSUT, ID_WXCOMBOBOXSUT, WxButtonSUTHlp, ID_WXBUTTONSUTHLP);
    label(WxStaticText4, ID_WXSTATICTEXT4, _("Oscillator Option"));
    AddRow(column, WxErrorCkOpt, ID_WXERRORCKOPT, WxComboBoxCkOpt, ID_WXCOMBOBOXCKOPT, WxButtonCkOptHlp,
           ID_WXBUTTONCKOPTHLP);
    WxCheckCkDiv8 = new wxCheckBox(this, ID_WXCHECKCKDIV8, _("Divide the clock by 8 (CKDIV8)"));
    WxCheckCkDiv8->Hide();
    WxCheckCkDiv8->Bind(wxEVT_CHECKBOX, &CClockConfigDlg::OnCkDiv8, this);
    column->Add(WxCheckCkDiv8, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    label(WxStaticTextClock, ID_WXSTATICTEXTCLOCK, wxEmptyString);
    label(WxStaticTextFuseBitView, ID_WXSTATICTEXTFUSEBITVIEW, "CKSEL0=0\n");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    WxBitmapButtonOk = new wxBitmapButton(this, ID_WXBITMAPBUTTONOK, Picture("./Images/icons/Ok-icon.png"),
                                          wxDefaultPosition, wxSize(75, 75), wxBU_AUTODRAW);
    WxBitmapButtonCancel = new wxBitmapButton(this, ID_WXBITMAPBUTTONCANCEL,
                                              Picture("./Images/icons/Close-2-icon.png"), wxDefaultPosition,
                                              wxSize(75, 75), wxBU_AUTODRAW);
    WxBitmapButtonOk->SetToolTip(_("OK"));
    WxBitmapButtonCancel->SetToolTip(_("Cancel"));
    buttons->Add(WxBitmapButtonOk, 0, wxALL, 5);
    buttons->Add(WxBitmapButtonCancel, 0, wxALL, 5);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);

    // Two help buttons share an id, so each is bound by its object.
    WxButtonCkSourceHlp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelp(ClockRow::Source); });
    WxButtonOptionHlp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelp(ClockRow::Option); });
    WxButtonSUTHlp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelp(ClockRow::Startup); });
    WxButtonCkOptHlp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelp(ClockRow::Oscillator); });

    SetTitle(_("Clock Configuration"));
    SetSizerAndFit(column);
    Centre();
}

void CClockConfigDlg::SetClockSystem(CClockSystem* system)
{
    m_pClockSystem.reset(system);
    WxComboBoxCkSource->Clear();
    for (int i = 0; system && i < system->GetCount(); ++i)
        WxComboBoxCkSource->Append(wxGetTranslation((*system)[i].GetName()));
}

void CClockConfigDlg::SetFuseLayouts(CFuseLayout* low, CFuseLayout* high, CFuseLayout* ext)
{
    m_pLowFuse = low;
    m_pHighFuse = high;
    m_pExtFuse = ext;
    // The view starts from the bits the chip's values hold now.
    for (int b = 0; b < kClockBitCount; ++b)
    {
        const wxString name = ClockBitName(static_cast<ClockBit>(b));
        for (CFuseLayout* layout : {m_pLowFuse, m_pHighFuse, m_pExtFuse})
        {
            int position = 0;
            while (layout && position < 8 && !layout->BitName(position).IsSameAs(name, false))
                ++position;
            if (layout && position < 8)
            {
                if (static_cast<ClockBit>(b) == ClockBit::PLLCK)
                    m_bHasPllck = true;
                if (layout->GetValue() >= 0)
                    m_nBitView[b] = (layout->GetValue() >> position) & 1;
                break;
            }
        }
    }
    // The lists open on what the values select now.
    SelectCurrentChoice();
    RefreshBitView();
}

CFuseLayout* CClockConfigDlg::LayoutOf(const wxString& name, int* position) const
{
    for (CFuseLayout* layout : {m_pLowFuse, m_pHighFuse, m_pExtFuse})
        for (int p = 0; layout && p < 8; ++p)
            if (layout->BitName(p).IsSameAs(name, false))
            {
                *position = p;
                return layout;
            }
    return nullptr;
}

ClockBits CClockConfigDlg::LayoutBits() const
{
    ClockBits bits;
    for (int b = 0; b < kClockBitCount; ++b)
    {
        int p = 0;
        const CFuseLayout* layout = LayoutOf(ClockBitName(static_cast<ClockBit>(b)), &p);
        if (layout && layout->GetValue() >= 0)
            bits[b] = ((layout->GetValue() >> p) & 1) != 0;
    }
    return bits;
}

void CClockConfigDlg::SelectCurrentChoice()
{
    int p = 0;
    const CFuseLayout* div = LayoutOf("ckdiv8", &p);
    WxCheckCkDiv8->Show(div != nullptr);
    if (div && div->GetValue() >= 0)
        WxCheckCkDiv8->SetValue(((div->GetValue() >> p) & 1) == 0);
    if (!m_pClockSystem)
        return;
    const auto found = FindClockSelection(*m_pClockSystem, LayoutBits());
    if (!found)
        return;
    const CClockType& type = (*m_pClockSystem)[found->type];
    WxComboBoxCkSource->SetSelection(found->type);
    ShowSourceLists(type);
    if (found->option >= 0)
        WxComboBoxOption->SetSelection(found->option);
    WxComboBoxSUT->SetSelection(found->startup);
    if (found->ckopt >= 0)
        WxComboBoxCkOpt->SetSelection(found->ckopt);
}

void CClockConfigDlg::OnCkDiv8(wxCommandEvent&)
{
    SetBitByName("ckdiv8", !WxCheckCkDiv8->GetValue());
    RefreshBitView();
}

bool CClockConfigDlg::SetBitByName(const wxString& name, bool one)
{
    for (CFuseLayout* layout : {m_pLowFuse, m_pHighFuse, m_pExtFuse})
        if (layout && layout->SetBitByName(name, one))
            return true;
    return false;
}

void CClockConfigDlg::SetCKSEL(int i, bool one)
{
    // A negative index is refused as well: it would land outside the view.
    if (i > 3 || i < 0)
    {
        wxLogError("%s", _("ClockConfigDlg::SetCKSEL - i cannot be more than 3"));
        return;
    }
    m_nBitView[static_cast<int>(ClockBit::CKSEL0) + i] = one;
    if (!SetBitByName(wxString::Format("cksel%d", i), one))
        ShowMessage(this, wxString::Format(_("Cannot find cksel%d"), i));
    RefreshBitView();
}

void CClockConfigDlg::SetSUT(int i, bool one)
{
    if (i > 1 || i < 0)
    {
        wxLogError("%s", _("CClockConfigDlg::SetSUT - i cannot be more than 1"));
        return;
    }
    m_nBitView[static_cast<int>(ClockBit::SUT0) + i] = one;
    if (!SetBitByName(wxString::Format("sut%d", i), one))
        ShowMessage(this, wxString::Format(_("Cannot find sut%d"), i));
    RefreshBitView();
}

void CClockConfigDlg::SetCKOPT(bool one)
{
    m_nBitView[static_cast<int>(ClockBit::CKOPT)] = one;
    if (!SetBitByName("ckopt", one))
        ShowMessage(this, _("Cannot find bit \"ckopt\" in any Fuse Byte"));
    RefreshBitView();
}

void CClockConfigDlg::SetBit(ClockBit bit, bool one)
{
    const int b = static_cast<int>(bit);
    if (bit == ClockBit::PLLCK)
    {
        m_nBitView[b] = one;
        SetBitByName("pllck", one);
        RefreshBitView();
    }
    else if (bit == ClockBit::CKOPT)
        SetCKOPT(one);
    else if (bit >= ClockBit::SUT0)
        SetSUT(b - static_cast<int>(ClockBit::SUT0), one);
    else
        SetCKSEL(b, one);
}

void CClockConfigDlg::Apply(const ClockBitChanges& changes)
{
    for (const ClockBitChange& change : changes)
        SetBit(change.bit, change.one);
}

void CClockConfigDlg::RefreshBitView()
{
    const unsigned char* v = m_nBitView;
    wxString view =
        wxString::Format("CKSEL0 = %d\nCKSEL1 = %d\nCKSEL2 = %d\nCKSEL3 = %d\n\nSUT0 = %d\nSUT1 = %d\n\nCKOPT = %d",
                         v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    if (m_bHasPllck)
        view += wxString::Format("\nPLLCK = %d", v[static_cast<int>(ClockBit::PLLCK)]);
    WxStaticTextFuseBitView->SetLabel(view);
    if (m_pClockSystem)
    {
        WxStaticTextClock->SetLabel(DescribeClockSelection(*m_pClockSystem, FindClockSelection(*m_pClockSystem, LayoutBits()),
                                                           WxCheckCkDiv8->IsShown() && WxCheckCkDiv8->GetValue()));
        // As wide as the lists, so a long clock line does not widen the dialog.
        WxStaticTextClock->Wrap(WxComboBoxCkSource->GetSize().x);
    }
    // The view grows from one line to nine at the first bit.
    Layout();
    GetSizer()->SetSizeHints(this);
}

const CClockType* CClockConfigDlg::ChosenType() const
{
    const int s = WxComboBoxCkSource->GetSelection();
    if (!m_pClockSystem || s < 0 || s >= m_pClockSystem->GetCount())
        return nullptr;
    return &(*m_pClockSystem)[s];
}

void CClockConfigDlg::HideError(wxStaticBitmap* error)
{
    error->Hide();
    Layout();
}

void CClockConfigDlg::OnSourceChosen(wxCommandEvent&)
{
    const CClockType* type = ChosenType();
    if (!type)
        return;
    HideError(WxErrorSource);
    ShowSourceLists(*type);
    // PLLCK, where the source sets it; the CKSEL pattern too when it has no options.
    Apply(SourceChanges(*type));
}

void CClockConfigDlg::ShowSourceLists(const CClockType& source)
{
    const CClockType* type = &source;
    WxComboBoxOption->Clear();
    if (type->HasOptionList())
    {
        WxComboBoxOption->Enable();
        for (int i = 0; i < type->GetOptionCount(); ++i)
            WxComboBoxOption->Append(wxGetTranslation(type->GetOptionEntry(i).m_strDetails));
        WxStaticTextOption->SetLabel(wxGetTranslation(type->GetOption()));
    }
    else
    {
        WxComboBoxOption->Append(_("No Options"));
        WxComboBoxOption->Disable();
        WxStaticTextOption->SetLabel(_("No Options"));
    }
    WxComboBoxSUT->Clear();
    for (int i = 0; i < type->GetStartupTimeCount(); ++i)
        WxComboBoxSUT->Append(wxGetTranslation(type->GetStartupTime(i).m_strDetails));
    WxComboBoxCkOpt->Clear();
    for (int i = 0; i < type->GetCkoptCount(); ++i)
        WxComboBoxCkOpt->Append(wxGetTranslation(type->GetCkoptSetting(i).m_strDetails));
    // A source without oscillator options needs no choice there.
    WxComboBoxCkOpt->Enable(type->GetCkoptCount() > 0);
    Layout();
}

void CClockConfigDlg::OnOptionChosen(wxCommandEvent&)
{
    const CClockType* type = ChosenType();
    const int o = WxComboBoxOption->GetSelection();
    if (!type || o < 0)
        return;
    HideError(WxErrorOption);
    Apply(OptionChanges(*type, o));
}

void CClockConfigDlg::OnStartupChosen(wxCommandEvent&)
{
    const CClockType* type = ChosenType();
    const int u = WxComboBoxSUT->GetSelection();
    if (!type || u < 0)
        return;
    HideError(WxErrorSUT);
    Apply(StartupChanges(*type, u));
}

void CClockConfigDlg::OnCkoptChosen(wxCommandEvent&)
{
    const CClockType* type = ChosenType();
    const int k = WxComboBoxCkOpt->GetSelection();
    if (!type || k < 0)
        return;
    HideError(WxErrorCkOpt);
    Apply(CkoptChanges(*type, k));
}

void CClockConfigDlg::OnOk(wxCommandEvent&)
{
    const CClockType* type = ChosenType();
    const ClockCheck check = CheckClockChoices(type, type && type->HasOptionList() ? WxComboBoxOption->GetSelection() : -1,
                                               WxComboBoxSUT->GetSelection(), WxComboBoxCkOpt->GetSelection());
    if (check == ClockCheck::Pass)
    {
        EndModal(wxID_OK);
        return;
    }
    ShowMessage(this, ClockCheckMessage(check, type));
    wxComboBox* list = WxComboBoxCkSource;
    wxStaticBitmap* error = WxErrorSource;
    switch (check)
    {
    case ClockCheck::NoOption:
        list = WxComboBoxOption;
        error = WxErrorOption;
        break;
    case ClockCheck::NoStartup:
        list = WxComboBoxSUT;
        error = WxErrorSUT;
        break;
    case ClockCheck::NoOscillator:
        list = WxComboBoxCkOpt;
        error = WxErrorCkOpt;
        break;
    default:
        break;
    }
    list->SetFocus();
    error->Show();
    Layout();
}

void CClockConfigDlg::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void CClockConfigDlg::OnClose(wxCloseEvent& event)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        event.Skip();
}

void CClockConfigDlg::ShowHelp(ClockRow row)
{
    const CClockType* type = ChosenType();
    int selection = -1;
    switch (row)
    {
    case ClockRow::Source: selection = WxComboBoxCkSource->GetSelection(); break;
    case ClockRow::Option: selection = WxComboBoxOption->GetSelection(); break;
    case ClockRow::Startup: selection = WxComboBoxSUT->GetSelection(); break;
    case ClockRow::Oscillator: selection = WxComboBoxCkOpt->GetSelection(); break;
    }
    wxMessageBox(ClockRowHelp(row, type, selection), _("Help"), wxOK | wxICON_INFORMATION | wxCENTRE, this);
}
