// Translated labels against the controls that show them: a label wider than
// its control is cut off on the screen, so every language's windows are
// built and each label measured in the control's own font.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "../frame/FrameFixture.h"
#include "Fuse/ClockConfigDlg.h"
#include "Fuse/ClockSystem.h"
#include "Fuse/FuseBitDetailDlg.h"
#include "Fuse/FuseLayout.h"
#include "chips/ChipDatabase.h"
#include "frame/Mnemonics.h"
#include "hex/SaveOptionDlg.h"
#include "misc/AboutDlg.h"
#include "misc/HelpUs.h"
#include "settings/LanguageInit.h"
#include "settings/Languages.h"
#include "settings/SettingsDlg.h"
#include "support/FontCheck.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "tasks/ProgressDlg.h"
#include "tools/AccelerometerDlg.h"
#include "tools/ProductionDlg.h"
#include "tools/TerminalDlg.h"
#include "usbasp_sim/Sim.h"

namespace
{
// Room a control needs beside its text: a check box's box, a static box's
// corner. A button's text may reach its frame.
int Overhead(wxWindow* w)
{
    if (dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w))
        return 22;
    if (dynamic_cast<wxStaticBox*>(w))
        return 8;
    return 0;
}

bool HasLabelToMeasure(wxWindow* w)
{
    return dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
           dynamic_cast<wxButton*>(w) || dynamic_cast<wxStaticBox*>(w) ||
           dynamic_cast<wxStaticText*>(w);
}

// Every label below `top` that does not fit its control, one line each.
void FindClipped(wxWindow* top, wxString* out)
{
    for (wxWindow* child : top->GetChildren())
    {
        FindClipped(child, out);
        auto* control = dynamic_cast<wxControl*>(child);
        if (!control || !HasLabelToMeasure(child))
            continue;
        const wxString label = control->GetLabelText();
        if (label.empty())
            continue;
        int widest = 0;
        for (const wxString& line : wxSplit(label, '\n', '\0'))
            widest = std::max(widest, child->GetTextExtent(line).x);
        const int needed = widest + Overhead(child);
        if (needed > child->GetSize().x)
            *out += wxString::Format("\n  \"%s\" needs %d pixels, has %d", label, needed,
                                     child->GetSize().x);
    }
}

// The font each language's labels are drawn in on a Debian desktop, with its
// package; without it the text is measured in a fallback (boxes for Bengali).
struct LanguageFont
{
    const char* family;
    const char* package;
};

LanguageFont FontFor(const std::string& locale)
{
    if (locale == "bn")
        return {"Lohit Bengali", "fonts-lohit-beng-bengali"};
    return {"DejaVu Sans", "fonts-dejavu-core"};
}

class LanguageFit : public frametest::FrameTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        const LanguageFont font = FontFor(GetLanguage(GetParam()).strLocale);
        const std::string missing = testenv::MissingFont(font.family, font.package);
        ASSERT_EQ("", missing) << "labels cannot be measured without their font";
        testenv::ScopedCwd cwd(testenv::DataDir());
        wxLogNull quiet;
        int id = 0;
        InitLanguage(m_locale, GetParam(), &id);
        if (GetParam() != 0)
        {
            ASSERT_TRUE(m_locale.IsLoaded("duzavid"));
        }
    }

    // Shows the window and lets it settle: a control whose font was changed
    // learns its size only once it is on the screen. Then measures it.
    static std::string Clipped(wxWindow* window)
    {
        window->Show();
        for (int i = 0; i < 5; ++i)
            wxTheApp->Yield(true);
        window->Layout();
        wxString out;
        FindClipped(window, &out);
        return out.utf8_string();
    }

    wxLocale m_locale;
};

TEST_P(LanguageFit, DialogLabelsFitTheirControls)
{
    {
        // Only the labels are measured: the window's task timer, which would
        // start an (empty) task soon after it is shown, is kept from it.
        auto* dlg = new ProgressDlg(nullptr);
        dlg->Bind(wxEVT_TIMER, [](wxTimerEvent&) {}, ProgressDlg::ID_WXTIMER1);
        EXPECT_EQ("", Clipped(dlg)) << "progress window";
        dlg->Destroy();
    }
    {
        auto* dlg = new CSaveOptionDlg(nullptr);
        EXPECT_EQ("", Clipped(dlg)) << "save options";
        dlg->Destroy();
    }
    {
        auto* dlg = new SettingsDlg(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                    SETTINGS_DLG_STYLE, 0);
        EXPECT_EQ("", Clipped(dlg)) << "settings";
        dlg->Destroy();
    }
    wxTheApp->ProcessIdle();
}

// The windows opened from the fuse page, the tools and the help menu, each
// with the content it shows first.
TEST_P(LanguageFit, FuseToolAndHelpDialogLabelsFitTheirControls)
{
    testenv::ScopedCwd cwd(testenv::DataDir());
    usbasp_sim::Reset();
    {
        const std::string file = testenv::MakeTempDir("fit") + "/fuselayout.xml";
        testenv::WriteFile(file, "<FUSELAYOUTS><LOWFUSE><LAYOUT id=\"1\">"
                                 "<BIT position=\"0\" name=\"CKSEL0\" details=\"Clock\" default=\"1\"/>"
                                 "</LAYOUT></LOWFUSE></FUSELAYOUTS>");
        CFuseLayout layout(255);
        ASSERT_TRUE(layout.LoadLayout(1, FUSE_SECTION_LOW, file));
        auto* dlg = new CFuseBitDetailDlg(nullptr, -1, _("Fuse Bit Details"));
        dlg->SetLayout(layout, 0xFF);
        EXPECT_EQ("", Clipped(dlg)) << "fuse bit details";
        dlg->Destroy();
    }
    {
        auto* system = new CClockSystem;
        ASSERT_TRUE(system->Load(1));
        auto* dlg = new CClockConfigDlg(nullptr);
        dlg->SetClockSystem(system);
        EXPECT_EQ("", Clipped(dlg)) << "clock configuration";
        dlg->Destroy();
    }
    {
        auto* dlg = new TerminalDlg(nullptr);
        EXPECT_EQ("", Clipped(dlg)) << "serial terminal";
        dlg->Destroy();
    }
    {
        auto* dlg = new AccelerometerDlg(nullptr);
        EXPECT_EQ("", Clipped(dlg)) << "accelerometer";
        dlg->Destroy();
    }
    {
        // Two programmers, so there are tiles; each state the tile can show
        // must fit its large text.
        usbasp_sim::SetProgrammers(2);
        CAVRChipArray chips;
        ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
        ProductionJob job;
        auto* dlg = new ProductionDlg(nullptr, job, chips, "", "production.csv");
        EXPECT_EQ("", Clipped(dlg)) << "production";
        ASSERT_EQ(dlg->m_tiles.size(), 2u);
        for (auto state : {ProgrammerTile::State::Waiting, ProgrammerTile::State::Programming,
                           ProgrammerTile::State::Pass, ProgrammerTile::State::Fail, ProgrammerTile::State::Lost,
                           ProgrammerTile::State::Stopped})
        {
            ProgrammerTile tile;
            tile.state = state;
            tile.percent = 100;
            const wxString text = ViewOf(tile).state;
            wxStaticText* shown = dlg->m_tiles[0].state;
            EXPECT_LE(shown->GetTextExtent(text).x, shown->GetSize().x) << "production tile: " << text.utf8_string();
        }
        dlg->Destroy();
        usbasp_sim::Reset();
    }
    {
        auto* dlg = new CAboutDlg(nullptr, -1, _("About"));
        EXPECT_EQ("", Clipped(dlg)) << "about";
        dlg->Destroy();
    }
    {
        // No donors server (the test main's): the appeal shows its texts
        // without a list.
        auto* dlg = new HelpUs(nullptr);
        EXPECT_EQ("", Clipped(dlg)) << "donation appeal";
        dlg->Destroy();
    }
    wxTheApp->ProcessIdle();
}

TEST_P(LanguageFit, MainWindowLabelsFitTheirControls)
{
    Build(frametest::kThreeChips);
    EXPECT_EQ("", Clipped(frame));
}

// A read forgets the flash file; the title it puts back is in the window's
// language, as the one it opened with.
TEST_P(LanguageFit, TitleStaysInTheLanguageAfterARead)
{
    Build(frametest::kThreeChips);
    const wxString opened = frame->GetTitle();
    ASSERT_EQ(opened, wxGetTranslation("Vornix - AVR [NO FILES LOADED]"));
    frame->ForgetFlashFile();
    EXPECT_EQ(frame->GetTitle(), opened);
}

std::string LanguageName(const testing::TestParamInfo<int>& info)
{
    std::string name = GetLanguage(info.param).strName;
    return name.substr(0, name.find(' '));
}

// Alt+letter reaches every menu and every item in every language: each has
// a mnemonic, and none is shared within the menu bar or within one menu.
// Chips and recent files, more than there are keys, go without.
TEST_P(LanguageFit, EveryMenuHasMnemonicsWithoutClashes)
{
    Build(frametest::kThreeChips);
    const auto check = [](const std::vector<wxString>& labels, const wxString& where) {
        std::map<wxUint32, wxString> seen;
        for (const wxString& label : labels)
        {
            const wxUniChar key = MnemonicOf(label);
            EXPECT_NE(key, wxUniChar(0)) << where << ": \"" << label << "\" has no mnemonic";
            if (key == wxUniChar(0))
                continue;
            // A letter of the label's own, not one added after it.
            EXPECT_FALSE(label.BeforeFirst('\t').Contains(" (&")) << where << ": \"" << label << "\"";
            const auto [at, fresh] = seen.emplace(key.GetValue(), label);
            EXPECT_TRUE(fresh) << where << ": \"" << label << "\" and \"" << at->second << "\" share Alt+"
                               << wxString(key);
        }
    };
    std::function<void(wxMenu*, const wxString&)> checkMenu = [&](wxMenu* menu, const wxString& where) {
        std::vector<wxString> labels;
        for (wxMenuItem* item : menu->GetMenuItems())
        {
            if (item->GetSubMenu())
                checkMenu(item->GetSubMenu(), where + " > " + item->GetItemLabelText());
            const int id = item->GetId();
            if (item->IsSeparator() || (id >= ID_MNU_CHIP_FIRST && id <= ID_MNU_RECENT_LAST))
                continue;
            labels.push_back(item->GetItemLabel());
        }
        check(labels, where);
    };
    wxMenuBar* bar = frame->GetMenuBar();
    std::vector<wxString> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    {
        titles.push_back(bar->GetMenuLabel(i));
        checkMenu(bar->GetMenu(i), bar->GetMenuLabelText(i));
    }
    check(titles, "menu bar");
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageFit, testing::Range(0, LANGUAGE_COUNT),
                         LanguageName);
}
