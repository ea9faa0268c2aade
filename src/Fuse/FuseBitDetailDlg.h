#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>

#include "Fuse/FuseBitTable.h"

class CFuseLayout;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

// Shows the eight bits of one fuse byte (or the lock byte) with names,
// descriptions, state and factory default, the bits that differ from the
// default in bold on a tinted row; a double click toggles a bit, "Load
// Default Values" puts the factory defaults in. The caller reads GetValue()
// after wxID_OK.
class CFuseBitDetailDlg : public wxDialog
{
public:
    CFuseBitDetailDlg(wxWindow* parent, wxWindowID id = -1, const wxString& title = "Fuse Bit Details",
                      const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Fills the table; called once, before the dialog is shown.
    void SetLayout(const CFuseLayout& layout, int value);
    int GetValue() const { return m_table.Value(); }
    // Behind the rows of bits that differ from the factory default.
    static wxColour ChangedBackground();

    wxStaticText* WxStaticText1 = nullptr;
    wxListCtrl* WxListCtrl1 = nullptr;
    wxStaticText* WxStaticTextChanged = nullptr;
    wxButton* WxButtonDefault = nullptr;
    wxButton* WxButtonOk = nullptr;
    wxButton* WxButtonCancel = nullptr;

    enum
    {
        ID_WXLISTCTRL1 = 1003,
        ID_WXBUTTONOK = 1005,
        ID_WXBUTTONCANCEL = 1006,
        ID_WXSTATICTEXT1 = 1007,
        ID_WXBUTTONDEFAULT = 1008,
        ID_WXSTATICTEXTCHANGED = 1009,
    };

private:
    void CreateGUIControls();
    void ShowStatus(int position);
    void FitList();
    void OnItemActivated(wxListEvent& event);
    void OnLoadDefaults(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    FuseBitTable m_table;

    wxDECLARE_EVENT_TABLE();
};
