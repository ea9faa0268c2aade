#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxStaticBox;

// Asks which memory images a save writes: flash, EEPROM or both. The EEPROM
// choice is greyed out for a chip that has none.
class CSaveOptionDlg : public wxDialog
{
public:
    CSaveOptionDlg(wxWindow* parent, wxWindowID id = -1, const wxString& title = "Title",
                   const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);

    // out, set by OK: the images the user chose.
    bool m_bFlash = false;
    bool m_bEEPROM = false;
    // in: the selected chip has an EEPROM.
    bool m_bHasEEPROM = false;

    wxCheckBox* WxCheckFlash = nullptr;
    wxCheckBox* WxCheckEEPROM = nullptr;
    wxButton* WxButtonOk = nullptr;
    wxButton* WxButtonCancel = nullptr;

    enum
    {
        ID_WXSTATICBOX1 = 1001,
        ID_WXCHECKFLASH = 1002,
        ID_WXCHECKEEPROM = 1003,
        ID_WXBUTTONOK = 1006,
        ID_WXBUTTONCANCEL = 1007,
    };

private:
    void CreateGUIControls();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxStaticBox* WxStaticBox1 = nullptr;

    wxDECLARE_EVENT_TABLE();
};
