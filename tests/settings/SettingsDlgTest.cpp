#include "settings/LanguageInit.h"
#include "settings/Languages.h"
#include "settings/Settings.h"
#include "settings/SettingsDlg.h"

#include "support/TestEnv.h"
#include "usbasp_sim/Sim.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <functional>

namespace
{
// The check boxes with the flag each one shows.
const struct
{
    const char* name;
    bool Settings::*field;
} FLAG_BOXES[] = {
    {"WxCheckBoxFastFlashVerification", &Settings::bFastFlashVerification},
    {"WxCheckBoxFastEEPROMVerification", &Settings::bFastEEPROMVerification},
    {"WxCheckBoxVerifyFlashWrite", &Settings::bVerifyFlashWrite},
    {"WxCheckBoxVerifyEEPROMWrite", &Settings::bVerifyEEPROMWrite},
    {"WxCBAutoClose", &Settings::bAutoCloseProgressWindow},
    {"WxCBAutoReload", &Settings::bAutoReload},
    {"WxCheckBoxPowerTarget", &Settings::bPowerTarget},
};

// A record where no two neighbouring flags agree, so a swapped box shows.
Settings Mixed()
{
    Settings s;
    s.bFastFlashVerification = true;
    s.bFastEEPROMVerification = false;
    s.bVerifyFlashWrite = true;
    s.bVerifyEEPROMWrite = false;
    s.bAutoCloseProgressWindow = true;
    s.bAutoReload = false;
    s.bPowerTarget = true;
    s.Language = 1;
    s.nISPClock = 9; // 187.5 kHz
    return s;
}

template <class T>
T* Find(wxWindow* dialog, const char* name)
{
    auto* window = dynamic_cast<T*>(wxWindow::FindWindowByName(name, dialog));
    EXPECT_NE(nullptr, window) << name;
    return window;
}

void Click(wxWindow* dialog, const char* name)
{
    wxButton* button = Find<wxButton>(dialog, name);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

void ChooseLanguage(wxWindow* dialog, int index)
{
    wxListBox* list = Find<wxListBox>(dialog, "WxListBoxLanguage");
    list->SetSelection(index);
    wxCommandEvent select(wxEVT_LISTBOX, list->GetId());
    select.SetEventObject(list);
    select.SetInt(index);
    list->ProcessWindowEvent(select);
}

void ToggleAllBoxes(wxWindow* dialog)
{
    for (const auto& flag : FLAG_BOXES)
    {
        wxCheckBox* box = Find<wxCheckBox>(dialog, flag.name);
        box->SetValue(!box->GetValue());
    }
    // And another ISP clock: 1.5 MHz.
    Find<wxChoice>(dialog, "WxChoiceSpeed")->SetSelection(12);
}

// Shows the dialog modally and runs `act` inside its modal loop.
int RunModal(SettingsDlg& dialog, std::function<void()> act)
{
    dialog.CallAfter(act);
    return dialog.ShowModal();
}

// Puts the mixed record in place before the dialog reads it.
struct MixedRecord
{
    MixedRecord() { g_Settings = Mixed(); }
    ~MixedRecord() { g_Settings = Settings(); }
};

class SettingsDialog : public testing::Test
{
protected:
    MixedRecord m_record;
    SettingsDlg m_dialog{nullptr, wxID_ANY, "Settings ...", wxDefaultPosition, wxDefaultSize,
                         SETTINGS_DLG_STYLE, 0};
};
}

TEST_F(SettingsDialog, LaysOutItsPagesAndControls)
{
    EXPECT_EQ("Settings", m_dialog.GetTitle());

    wxNotebook* notebook = Find<wxNotebook>(&m_dialog, "WxNotebook");
    ASSERT_NE(nullptr, notebook);
    EXPECT_EQ(1002, notebook->GetId());
    const struct
    {
        const char* title;
        int id;
    } pages[] = {{"Writing", 1010}, {"Verification", 1006}, {"Hardware", 1018},
                 {"Language", 1026}, {"Misc", 1014}};
    ASSERT_EQ(std::size(pages), notebook->GetPageCount());
    for (size_t i = 0; i < std::size(pages); ++i)
    {
        EXPECT_EQ(pages[i].title, notebook->GetPageText(i));
        EXPECT_EQ(pages[i].id, notebook->GetPage(i)->GetId());
    }

    const struct
    {
        const char* name;
        int id;
        const char* label;
        int page;  // -1: on the dialog itself
    } controls[] = {
        {"WxCheckBoxVerifyFlashWrite", 1012, "Auto Verify Flash After Recording", 0},
        {"WxCheckBoxVerifyEEPROMWrite", 1013, "Auto Verify EEPROM After Recording", 0},
        {"WxCheckBoxFastFlashVerification", 1008, "Fast Flash Verification", 1},
        {"WxCheckBoxFastEEPROMVerification", 1009, "Fast EEPROM Verification", 1},
        {"WxStaticText1", 1021, "Speed", 2},
        {"WxCheckBoxPowerTarget", 1024, "Power Target", 2},
        {"WxButtonHelpPowerTarget", 1025, "More Info ...", 2},
        {"WxStaticTextProgrammer", 1031, "Programmer", 2},
        {"WxStaticText2", 1029, "* Requires restart !", 3},
        {"WxContributeLang", 1030, "Contribute a Language", 3},
        {"WxCBAutoClose", 1016, "Auto Close Progress Window", 4},
        {"WxCBAutoReload", 1017, "Auto Reload HEX File when Changed", 4},
        {"WxButtonOk", 1004, "Ok", -1},
        {"WxButtonCancel", 1005, "Cancel", -1},
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE(c.name);
        wxWindow* control = Find<wxWindow>(&m_dialog, c.name);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(c.id, control->GetId());
        EXPECT_EQ(c.label, control->GetLabel());
        EXPECT_EQ(c.page < 0 ? static_cast<wxWindow*>(&m_dialog) : notebook->GetPage(c.page),
                  control->GetParent());
    }

    wxChoice* speed = Find<wxChoice>(&m_dialog, "WxChoiceSpeed");
    ASSERT_NE(nullptr, speed);
    EXPECT_EQ(1022, speed->GetId());
    EXPECT_EQ(notebook->GetPage(2), speed->GetParent());
    const char* speeds[] = {"Automatic", "500 Hz", "1 kHz",     "2 kHz",     "4 kHz",   "8 kHz",   "16 kHz",
                            "32 kHz", "93.75 kHz", "187.5 kHz", "375 kHz", "750 kHz", "1.5 MHz"};
    ASSERT_EQ(std::size(speeds), speed->GetCount());
    for (size_t i = 0; i < std::size(speeds); ++i)
        EXPECT_EQ(speeds[i], speed->GetString(i));

    wxListBox* languages = Find<wxListBox>(&m_dialog, "WxListBoxLanguage");
    ASSERT_NE(nullptr, languages);
    EXPECT_EQ(1028, languages->GetId());
    EXPECT_EQ(notebook->GetPage(3), languages->GetParent());
    ASSERT_EQ(static_cast<unsigned>(LANGUAGE_COUNT), languages->GetCount());
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        EXPECT_EQ(wxString::FromUTF8(GetLanguage(i).strName), languages->GetString(i));
    EXPECT_EQ(1, languages->GetSelection()) << "the stored language is selected";
}

TEST_F(SettingsDialog, OpensWithTheRecordInTheCheckBoxes)
{
    for (const auto& flag : FLAG_BOXES)
        EXPECT_EQ(Mixed().*flag.field, Find<wxCheckBox>(&m_dialog, flag.name)->GetValue())
            << flag.name;
    EXPECT_EQ("187.5 kHz", Find<wxChoice>(&m_dialog, "WxChoiceSpeed")->GetStringSelection());
}

TEST_F(SettingsDialog, OkStoresTheTickedBoxes)
{
    const int result = RunModal(m_dialog, [this] {
        ToggleAllBoxes(&m_dialog);
        Click(&m_dialog, "WxButtonOk");
    });

    EXPECT_EQ(wxID_OK, result);
    for (const auto& flag : FLAG_BOXES)
        EXPECT_EQ(!(Mixed().*flag.field), g_Settings.*flag.field) << flag.name;
    EXPECT_EQ(12, g_Settings.nISPClock);
}

TEST_F(SettingsDialog, CancelAndCloseBoxLeaveTheFlagsButKeepTheLanguage)
{
    const std::function<void(SettingsDlg&)> closers[] = {
        [](SettingsDlg& dialog) { Click(&dialog, "WxButtonCancel"); },
        [](SettingsDlg& dialog) { dialog.Close(); },
    };
    for (const auto& close : closers)
    {
        g_Settings = Mixed();
        SettingsDlg dialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                           SETTINGS_DLG_STYLE, 3);
        const int result = RunModal(dialog, [&] {
            ToggleAllBoxes(&dialog);
            ChooseLanguage(&dialog, 2);
            close(dialog);
        });

        EXPECT_EQ(wxID_CANCEL, result);
        for (const auto& flag : FLAG_BOXES)
            EXPECT_EQ(Mixed().*flag.field, g_Settings.*flag.field) << flag.name;
        EXPECT_EQ(9, g_Settings.nISPClock);
        EXPECT_EQ(2, g_Settings.Language) << "the language is stored at selection";
    }
}

TEST_F(SettingsDialog, StoredValuesOutsideTheirTablesSelectEnglishAndAutomatic)
{
    g_Settings.Language = 42;
    g_Settings.nISPClock = 42;
    SettingsDlg dialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                       SETTINGS_DLG_STYLE, 0);
    EXPECT_EQ(0, Find<wxListBox>(&dialog, "WxListBoxLanguage")->GetSelection());
    EXPECT_EQ("Automatic", Find<wxChoice>(&dialog, "WxChoiceSpeed")->GetStringSelection());
}

TEST_F(SettingsDialog, ProgrammerChoiceIsLookedForOnOpeningAndKeptBySerial)
{
    usbasp_sim::SetProgrammers(3);
    g_Settings.strProgrammerPort = "usb:SIM3";
    SettingsDlg dialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, SETTINGS_DLG_STYLE, 2);
    wxChoice* programmers = Find<wxChoice>(&dialog, "WxChoiceProgrammer");
    ASSERT_NE(nullptr, programmers);
    EXPECT_EQ(1032, programmers->GetId());
    ASSERT_EQ(4u, programmers->GetCount());
    EXPECT_EQ("First found", programmers->GetString(0));
    EXPECT_EQ("usb:001:003 SIM2", programmers->GetString(2));
    EXPECT_EQ(3, programmers->GetSelection());

    const int result = RunModal(dialog, [&] {
        programmers->SetSelection(2);
        Click(&dialog, "WxButtonOk");
    });
    usbasp_sim::Reset();
    EXPECT_EQ(wxID_OK, result);
    EXPECT_EQ("usb:SIM2", g_Settings.strProgrammerPort);
}

namespace
{
// Notes the page in front and the title when the opener shows the dialog.
class ExpectSettingsDialog : public wxExpectModalBase<SettingsDlg, ExpectSettingsDialog>
{
public:
    ExpectSettingsDialog(int* page, wxString* title) : m_page(page), m_title(title) {}

protected:
    int OnInvoked(SettingsDlg* dialog) const override
    {
        *m_page = Find<wxNotebook>(dialog, "WxNotebook")->GetSelection();
        *m_title = dialog->GetTitle();
        return wxID_CANCEL;
    }

private:
    int* m_page;
    wxString* m_title;
};
}

TEST(SettingsOpener, EachCommandBringsItsPageToTheFront)
{
    for (int page = 0; page < 5; ++page)
    {
        int shown = -1;
        wxString title;
        wxTEST_DIALOG(ShowSettingsDialog(nullptr, page), ExpectSettingsDialog(&shown, &title));
        EXPECT_EQ(page, shown);
        EXPECT_EQ("Settings", title);
    }
}

TEST(SettingsDialogTranslation, GermanCatalogTranslatesAllButTheLanguageNames)
{
    testenv::ScopedCwd cwd(testenv::DataDir());
    wxLocale locale;
    int id = 0;
    {
        wxLogNull quiet;  // the system may lack the German locale
        InitLanguage(locale, 2, &id);
    }
    SettingsDlg dialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                       SETTINGS_DLG_STYLE, 0);

    EXPECT_EQ("Einstellungen", dialog.GetTitle());
    wxNotebook* notebook = Find<wxNotebook>(&dialog, "WxNotebook");
    ASSERT_NE(nullptr, notebook);
    EXPECT_EQ("Sprache", notebook->GetPageText(3));
    EXPECT_EQ("Abbrechen", Find<wxButton>(&dialog, "WxButtonCancel")->GetLabel());
    EXPECT_EQ("93,75 kHz", Find<wxChoice>(&dialog, "WxChoiceSpeed")->GetString(8));
    EXPECT_EQ(wxString::FromUTF8("Fortschrittsfenster automatisch schließen"),
              Find<wxCheckBox>(&dialog, "WxCBAutoClose")->GetLabel());
    EXPECT_EQ(wxString::FromUTF8(GetLanguage(2).strName),
              Find<wxListBox>(&dialog, "WxListBoxLanguage")->GetString(2));
}
