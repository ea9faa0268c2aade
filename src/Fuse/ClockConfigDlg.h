#pragma once

#include <memory>

#include <wx/dialog.h>

class wxCheckBox;

#include "Fuse/ClockRules.h"
#include "Fuse/ClockSystem.h"

class CFuseLayout;
class wxBitmapButton;
class wxBoxSizer;
class wxButton;
class wxComboBox;
class wxStaticBitmap;
class wxStaticText;

// Sets a chip's clock from lists: a source, then as the source needs an
// option, a start-up time and an oscillator option. Every choice sets the
// clock fuse bits by name in the chip's fuse layouts at once; on OK the
// caller takes the layouts' values.
class CClockConfigDlg : public wxDialog
{
public:
    CClockConfigDlg(wxWindow* parent, wxWindowID id = -1, const wxString& title = wxEmptyString,
                    const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    ~CClockConfigDlg() override;

    // Takes over a loaded clock system and lists its sources.
    void SetClockSystem(CClockSystem* system);
    // The layouts whose values the choices change (owned by the caller; any
    // may be null). The bit view starts from the bits they hold.
    void SetFuseLayouts(CFuseLayout* low, CFuseLayout* high, CFuseLayout* ext);

    void SetCKSEL(int i, bool one);
    void SetSUT(int i, bool one);
    void SetCKOPT(bool one);

    enum
    {
        ID_WXSTATICTEXT1 = 1002,
        ID_WXSTATICTEXT2 = 1003,
        ID_WXCOMBOBOXCKSOURCE = 1006,
        ID_WXBUTTONCKSOURCEHLP = 1007,
        ID_WXSTATICTEXT3 = 1008,
        ID_WXCOMBOBOXSUT = 1009,
        ID_WXBUTTONSUTHLP = 1010,
        ID_WXCOMBOBOXCKOPT = 1011,
        ID_WXBUTTONCKOPTHLP = 1010,
        ID_WXCOMBOBOXOPTION = 1012,
        ID_WXSTATICTEXT4 = 1012,
        ID_WXSTATICTEXTOPTION = 1013,
        ID_WXBUTTONOPTIONHLP = 1013,
        ID_WXSTATICTEXTFUSEBITVIEW = 1015,
        ID_WXBITMAPBUTTONOK = 1017,
        ID_WXBITMAPBUTTONCANCEL = 1018,
        ID_WXERRORSOURCE = 1019,
        ID_WXERRORCKOPT = 1020,
        ID_WXERRORSUT = 1021,
        ID_WXERROROPTION = 1022,
        ID_WXCHECKCKDIV8 = 1023,
        ID_WXSTATICTEXTCLOCK = 1024,
    };

    wxStaticText* WxStaticText1 = nullptr;
    wxStaticText* WxStaticText2 = nullptr;
    wxComboBox* WxComboBoxCkSource = nullptr;
    wxButton* WxButtonCkSourceHlp = nullptr;
    wxStaticText* WxStaticTextOption = nullptr;
    wxComboBox* WxComboBoxOption = nullptr;
    wxButton* WxButtonOptionHlp = nullptr;
    wxStaticText* WxStaticText3 = nullptr;
    wxComboBox* WxComboBoxSUT = nullptr;
    wxButton* WxButtonSUTHlp = nullptr;
    wxStaticText* WxStaticText4 = nullptr;
    wxComboBox* WxComboBoxCkOpt = nullptr;
    wxButton* WxButtonCkOptHlp = nullptr;
    wxStaticText* WxStaticTextFuseBitView = nullptr;
    // CKDIV8, shown where the chip has it (ticked: programmed), and the
    // clock the choices make, divided or not.
    wxCheckBox* WxCheckCkDiv8 = nullptr;
    wxStaticText* WxStaticTextClock = nullptr;
    wxBitmapButton* WxBitmapButtonOk = nullptr;
    wxBitmapButton* WxBitmapButtonCancel = nullptr;
    // The error pictures of the source, option, start-up and oscillator rows.
    wxStaticBitmap* WxErrorSource = nullptr;
    wxStaticBitmap* WxErrorOption = nullptr;
    wxStaticBitmap* WxErrorSUT = nullptr;
    wxStaticBitmap* WxErrorCkOpt = nullptr;

private:
    void CreateGUIControls();
    wxBoxSizer* AddRow(wxBoxSizer* column, wxStaticBitmap*& error, wxWindowID errorId, wxComboBox*& list,
                       wxWindowID listId, wxButton*& help, wxWindowID helpId);
    const CClockType* ChosenType() const;
    // Fills the option, start-up and oscillator lists of a source.
    void ShowSourceLists(const CClockType& type);
    // Selects the source, option, start-up time and oscillator option the
    // layouts' values select, where they select one.
    void SelectCurrentChoice();
    // The layout that names a bit and its position; null when none does.
    CFuseLayout* LayoutOf(const wxString& name, int* position) const;
    ClockBits LayoutBits() const;
    void OnCkDiv8(wxCommandEvent& event);
    // Sets a bit in the first layout that names it; false when none does.
    bool SetBitByName(const wxString& name, bool one);
    void SetBit(ClockBit bit, bool one);
    void Apply(const ClockBitChanges& changes);
    void RefreshBitView();
    void HideError(wxStaticBitmap* error);

    void OnSourceChosen(wxCommandEvent& event);
    void OnOptionChosen(wxCommandEvent& event);
    void OnStartupChosen(wxCommandEvent& event);
    void OnCkoptChosen(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void ShowHelp(ClockRow row);

    std::unique_ptr<CClockSystem> m_pClockSystem;
    // Last value set for CKSEL0..3, SUT0, SUT1, CKOPT, for the bit view.
    unsigned char m_nBitView[kClockBitCount] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The chip has a PLLCK bit, so the view shows it.
    bool m_bHasPllck = false;
    CFuseLayout* m_pLowFuse = nullptr;
    CFuseLayout* m_pHighFuse = nullptr;
    CFuseLayout* m_pExtFuse = nullptr;

    wxDECLARE_EVENT_TABLE();
};
