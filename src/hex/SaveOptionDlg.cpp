#include "hex/SaveOptionDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/statbox.h>

// clang-format off
wxBEGIN_EVENT_TABLE(CSaveOptionDlg, wxDialog)
    EVT_INIT_DIALOG(CSaveOptionDlg::OnInitDialog)
    EVT_BUTTON(ID_WXBUTTONOK, CSaveOptionDlg::OnOk)
    EVT_BUTTON(ID_WXBUTTONCANCEL, CSaveOptionDlg::OnCancel)
    EVT_CLOSE(CSaveOptionDlg::OnClose)
    EVT_CHAR_HOOK(CSaveOptionDlg::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

CSaveOptionDlg::CSaveOptionDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    CreateGUIControls();
    // Escape is the Cancel button.
    SetEscapeId(ID_WXBUTTONCANCEL);
}

void CSaveOptionDlg::CreateGUIControls()
{
    WxStaticBox1 = new wxStaticBox(this, ID_WXSTATICBOX1, _("Save What ?"), wxPoint(8, 8), wxSize(313, 153));
    WxCheckFlash = new wxCheckBox(this, ID_WXCHECKFLASH, _("Flash Data"), wxPoint(24, 32), wxSize(281, 17));
    WxCheckFlash->SetValue(true);
    WxCheckEEPROM = new wxCheckBox(this, ID_WXCHECKEEPROM, _("EEPROM Data"), wxPoint(24, 56), wxSize(281, 25));
    WxCheckEEPROM->SetValue(true);
    WxButtonOk = new wxButton(this, ID_WXBUTTONOK, _("OK"), wxPoint(120, 176), wxSize(97, 25));
    WxButtonCancel = new wxButton(this, ID_WXBUTTONCANCEL, _("Cancel"), wxPoint(224, 176), wxSize(97, 25));
    WxButtonOk->SetDefault();

    SetTitle(_("Save What ?"));
    SetSize(8, 8, 341, 242);
    CentreOnScreen(wxBOTH);
}

void CSaveOptionDlg::OnInitDialog(wxInitDialogEvent& event)
{
    WxCheckEEPROM->Enable(m_bHasEEPROM);
    WxCheckEEPROM->SetValue(m_bHasEEPROM);
    event.Skip();
}

void CSaveOptionDlg::OnOk(wxCommandEvent&)
{
    m_bFlash = WxCheckFlash->GetValue();
    m_bEEPROM = WxCheckEEPROM->GetValue();
    EndModal(wxID_OK);
}

void CSaveOptionDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

// Enter is OK, also on a check box (the toolkit would toggle it); Space
// toggles the box.
void CSaveOptionDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && dynamic_cast<wxCheckBox*>(FindFocus()))
    {
        wxCommandEvent ok(wxEVT_BUTTON, ID_WXBUTTONOK);
        ok.SetEventObject(WxButtonOk);
        WxButtonOk->GetEventHandler()->ProcessEvent(ok);
        return;
    }
    event.Skip();
}

void CSaveOptionDlg::OnClose(wxCloseEvent& event)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        event.Skip();
}
