#include "settings/SettingsDlg.h"

#include "misc/WebAddresses.h"
#include "programmer/IspClock.h"
#include "programmer/ProgrammerSearch.h"
#include "settings/Languages.h"
#include "settings/Settings.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{
const char* const TRANSLATORS_PATH = "software/translators-wanted/";

struct FlagBox
{
    int nId;
    bool Settings::*pField;
};

// Which check box shows which flag, both when the dialog opens and on OK.
const FlagBox s_flagBoxes[] = {
    {SettingsDlg::ID_WXCHECKBOXFASTFLASHVERIFICATION, &Settings::bFastFlashVerification},
    {SettingsDlg::ID_WXCHECKBOXFASTEEPROMVERIFICATION, &Settings::bFastEEPROMVerification},
    {SettingsDlg::ID_WXCHECKBOXVERIFYFLASHWRITE, &Settings::bVerifyFlashWrite},
    {SettingsDlg::ID_WXCHECKBOXVERIFYEEPROMWRITE, &Settings::bVerifyEEPROMWrite},
    {SettingsDlg::ID_WXCBAUTOCLOSE, &Settings::bAutoCloseProgressWindow},
    {SettingsDlg::ID_WXCBAUTORELOAD, &Settings::bAutoReload},
    {SettingsDlg::ID_WXCHECKBOXPOWERTARGET, &Settings::bPowerTarget},
};

wxCheckBox* AddCheckBox(wxWindow* page, wxSizer* sizer, int id, const wxString& label,
                        const wxString& name)
{
    auto* box = new wxCheckBox(page, id, label, wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, name);
    sizer->Add(box, 0, wxALL, 5);
    return box;
}

wxPanel* AddPage(wxNotebook* notebook, int id, const wxString& title, wxBoxSizer* sizer)
{
    auto* page = new wxPanel(notebook, id);
    page->SetSizer(sizer);
    notebook->AddPage(page, title);
    return page;
}
}

wxIMPLEMENT_CLASS(SettingsDlg, wxDialog);

wxBEGIN_EVENT_TABLE(SettingsDlg, wxDialog)
    EVT_BUTTON(SettingsDlg::ID_WXBUTTONOK, SettingsDlg::OnOk)
    EVT_BUTTON(SettingsDlg::ID_WXBUTTONCANCEL, SettingsDlg::OnCancel)
    EVT_LISTBOX(SettingsDlg::ID_WXLISTBOXLANGUAGE, SettingsDlg::OnLanguageSelected)
    EVT_BUTTON(SettingsDlg::ID_WXCONTRIBUTELANG, SettingsDlg::OnContributeLang)
    EVT_CLOSE(SettingsDlg::OnClose)
wxEND_EVENT_TABLE()

SettingsDlg::SettingsDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size, long style, int initialPage)
    : wxDialog(parent, id, title, pos, size, style)
{
    CreateGUIControls();
    // Escape is the Cancel button.
    SetEscapeId(ID_WXBUTTONCANCEL);

    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        WxListBoxLanguage->Append(wxString::FromUTF8(GetLanguage(i).strName));
    WxListBoxLanguage->SetSelection(ValidLanguageIndex(g_Settings.Language));

    for (const FlagBox& flag : s_flagBoxes)
        static_cast<wxCheckBox*>(FindWindow(flag.nId))->SetValue(g_Settings.*flag.pField);

    if (initialPage >= 0 && initialPage < static_cast<int>(WxNotebook->GetPageCount()))
        WxNotebook->SetSelection(initialPage);
}

void SettingsDlg::CreateGUIControls()
{
    SetTitle(_("Settings"));

    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(mainSizer);

    // Wide enough for all five tabs side by side.
    WxNotebook = new wxNotebook(this, ID_WXNOTEBOOK, wxDefaultPosition, wxSize(480, 300), 0,
                                "WxNotebook");
    mainSizer->Add(WxNotebook, 1, wxEXPAND | wxALL, 5);

    auto* writingSizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* writing = AddPage(WxNotebook, ID_WXWRITINGPAGE, _("Writing"), writingSizer);
    AddCheckBox(writing, writingSizer, ID_WXCHECKBOXVERIFYFLASHWRITE,
                _("Auto Verify Flash After Recording"), "WxCheckBoxVerifyFlashWrite");
    AddCheckBox(writing, writingSizer, ID_WXCHECKBOXVERIFYEEPROMWRITE,
                _("Auto Verify EEPROM After Recording"), "WxCheckBoxVerifyEEPROMWrite");

    auto* verificationSizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* verification =
        AddPage(WxNotebook, ID_WXVERIFICATIONPAGE, _("Verification"), verificationSizer);
    AddCheckBox(verification, verificationSizer, ID_WXCHECKBOXFASTFLASHVERIFICATION,
                _("Fast Flash Verification"), "WxCheckBoxFastFlashVerification");
    AddCheckBox(verification, verificationSizer, ID_WXCHECKBOXFASTEEPROMVERIFICATION,
                _("Fast EEPROM Verification"), "WxCheckBoxFastEEPROMVerification");

    auto* hardwareSizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* hardware = AddPage(WxNotebook, ID_WXHARDWAREPAGE, _("Hardware"), hardwareSizer);
    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    hardwareSizer->Add(speedRow, 0, wxALL, 5);
    speedRow->Add(new wxStaticText(hardware, ID_WXSTATICTEXT1, _("Speed"), wxDefaultPosition,
                                   wxDefaultSize, 0, "WxStaticText1"),
                  0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Entry i is the firmware's clock option i; entry 0 lets each task choose.
    const wxString speeds[] = {_("Automatic"), _("500 Hz"),   _("1 kHz"),     _("2 kHz"),   _("4 kHz"),
                               _("8 kHz"),    _("16 kHz"),    _("32 kHz"),  _("93.75 kHz"),
                               _("187.5 kHz"), _("375 kHz"), _("750 kHz"), _("1.5 MHz")};
    WxChoiceSpeed = new wxChoice(hardware, ID_WXCHOICESPEED, wxDefaultPosition, wxDefaultSize,
                                 WXSIZEOF(speeds), speeds, 0, wxDefaultValidator,
                                 "WxChoiceSpeed");
    WxChoiceSpeed->SetSelection(ValidIspClock(g_Settings.nISPClock));
    speedRow->Add(WxChoiceSpeed, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* powerRow = new wxBoxSizer(wxHORIZONTAL);
    hardwareSizer->Add(powerRow, 0, wxALL, 5);
    powerRow->Add(new wxCheckBox(hardware, ID_WXCHECKBOXPOWERTARGET, _("Power Target"),
                                 wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                 "WxCheckBoxPowerTarget"),
                  0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    powerRow->Add(new wxButton(hardware, ID_WXBUTTONHELPPOWERTARGET, _("More Info ..."),
                               wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "WxButtonHelpPowerTarget"),
                  0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* programmerRow = new wxBoxSizer(wxHORIZONTAL);
    hardwareSizer->Add(programmerRow, 0, wxALL, 5);
    programmerRow->Add(new wxStaticText(hardware, ID_WXSTATICTEXTPROGRAMMER, _("Programmer"), wxDefaultPosition,
                                        wxDefaultSize, 0, "WxStaticTextProgrammer"),
                       0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Looked for each time the dialog opens: programmers come and go.
    m_programmers = std::make_unique<ProgrammerChoice>(FindProgrammers(), g_Settings.strProgrammerPort);
    wxArrayString programmers;
    for (const wxString& label : m_programmers->Labels())
        programmers.Add(label);
    WxChoiceProgrammer = new wxChoice(hardware, ID_WXCHOICEPROGRAMMER, wxDefaultPosition, wxDefaultSize,
                                      programmers, 0, wxDefaultValidator, "WxChoiceProgrammer");
    WxChoiceProgrammer->SetSelection(m_programmers->Selection());
    programmerRow->Add(WxChoiceProgrammer, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* languageSizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* language = AddPage(WxNotebook, ID_WXLANGUAGEPAGE, _("Language"), languageSizer);
    WxListBoxLanguage = new wxListBox(language, ID_WXLISTBOXLANGUAGE, wxDefaultPosition,
                                      wxSize(260, 215), 0, nullptr, wxLB_SINGLE,
                                      wxDefaultValidator, "WxListBoxLanguage");
    languageSizer->Add(WxListBoxLanguage, 1, wxEXPAND | wxALL, 5);
    languageSizer->Add(new wxStaticText(language, ID_WXSTATICTEXT2, _("* Requires restart !"),
                                        wxDefaultPosition, wxDefaultSize, 0, "WxStaticText2"),
                       0, wxALL, 5);
    languageSizer->Add(new wxButton(language, ID_WXCONTRIBUTELANG, _("Contribute a Language"),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    "WxContributeLang"),
                       0, wxALL, 5);

    auto* miscSizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* misc = AddPage(WxNotebook, ID_WXMISCPAGE, _("Misc"), miscSizer);
    AddCheckBox(misc, miscSizer, ID_WXCBAUTOCLOSE, _("Auto Close Progress Window"),
                "WxCBAutoClose");
    AddCheckBox(misc, miscSizer, ID_WXCBAUTORELOAD, _("Auto Reload HEX File when Changed"),
                "WxCBAutoReload");

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    buttonRow->Add(new wxButton(this, ID_WXBUTTONOK, _("Ok"), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "WxButtonOk"),
                   0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttonRow->Add(new wxButton(this, ID_WXBUTTONCANCEL, _("Cancel"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "WxButtonCancel"),
                   0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Center(wxBOTH);
}

void SettingsDlg::OnOk(wxCommandEvent&)
{
    for (const FlagBox& flag : s_flagBoxes)
        g_Settings.*flag.pField = static_cast<wxCheckBox*>(FindWindow(flag.nId))->GetValue();
    g_Settings.nISPClock = ValidIspClock(WxChoiceSpeed->GetSelection());
    g_Settings.strProgrammerPort = m_programmers->SettingOf(WxChoiceProgrammer->GetSelection());
    EndModal(wxID_OK);
}

void SettingsDlg::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void SettingsDlg::OnLanguageSelected(wxCommandEvent& event)
{
    // Stored at once, whichever way the dialog closes; used at the next start.
    if (event.GetSelection() != wxNOT_FOUND)
        g_Settings.Language = event.GetSelection();
}

void SettingsDlg::OnContributeLang(wxCommandEvent&)
{
    wxBusyCursor busy;
    wxLaunchDefaultBrowser(wxString(kMakerHomePage) + TRANSLATORS_PATH);
}

void SettingsDlg::OnClose(wxCloseEvent&)
{
    // Like Cancel: the check boxes are not copied.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void ShowSettingsDialog(wxWindow* parent, int page)
{
    SettingsDlg dialog(parent, wxID_ANY, _("Settings ..."), wxDefaultPosition, wxDefaultSize,
                       SETTINGS_DLG_STYLE, page);
    dialog.ShowModal();
}
