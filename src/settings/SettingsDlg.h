#pragma once

#include <memory>

#include <wx/dialog.h>

#include "settings/ProgrammerChoice.h"

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxNotebook;

// The settings dialog: five notebook pages over g_Settings. OK copies the
// check boxes into the record; the language list writes its choice at once.
class SettingsDlg : public wxDialog
{
public:
    enum
    {
        ID_WXNOTEBOOK = 1002,
        ID_WXBUTTONOK = 1004,
        ID_WXBUTTONCANCEL = 1005,
        ID_WXVERIFICATIONPAGE = 1006,
        ID_WXCHECKBOXFASTFLASHVERIFICATION = 1008,
        ID_WXCHECKBOXFASTEEPROMVERIFICATION = 1009,
        ID_WXWRITINGPAGE = 1010,
        ID_WXCHECKBOXVERIFYFLASHWRITE = 1012,
        ID_WXCHECKBOXVERIFYEEPROMWRITE = 1013,
        ID_WXMISCPAGE = 1014,
        ID_WXCBAUTOCLOSE = 1016,
        ID_WXCBAUTORELOAD = 1017,
        ID_WXHARDWAREPAGE = 1018,
        ID_WXSTATICTEXT1 = 1021,
        ID_WXCHOICESPEED = 1022,
        ID_WXCHECKBOXPOWERTARGET = 1024,
        ID_WXBUTTONHELPPOWERTARGET = 1025,
        ID_WXLANGUAGEPAGE = 1026,
        ID_WXLISTBOXLANGUAGE = 1028,
        ID_WXSTATICTEXT2 = 1029,
        ID_WXCONTRIBUTELANG = 1030,
        ID_WXSTATICTEXTPROGRAMMER = 1031,
        ID_WXCHOICEPROGRAMMER = 1032,
    };

    // initialPage: 0 Writing, 1 Verification, 2 Hardware, 3 Language, 4 Misc.
    // The title passed in is replaced by the dialog's own.
    SettingsDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos, const wxSize& size, long style, int initialPage);

private:
    void CreateGUIControls();
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnLanguageSelected(wxCommandEvent& event);
    void OnContributeLang(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxNotebook* WxNotebook = nullptr;
    wxChoice* WxChoiceSpeed = nullptr;
    wxChoice* WxChoiceProgrammer = nullptr;
    // The programmers attached when the dialog opened, with the stored one.
    std::unique_ptr<ProgrammerChoice> m_programmers;
    wxListBox* WxListBoxLanguage = nullptr;

    wxDECLARE_CLASS(SettingsDlg);
    wxDECLARE_EVENT_TABLE();
};

// Window style of the settings dialog.
constexpr long SETTINGS_DLG_STYLE =
    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER;

// Opens the settings dialog modally with notebook page `page` (0 to 4) in
// front; the five Settings menu commands call it.
void ShowSettingsDialog(wxWindow* parent, int page);
