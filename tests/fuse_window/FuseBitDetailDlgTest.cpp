// The fuse bit detail dialog shown for real, on its own and from the fuse
// page's Bit Details buttons.
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/filefn.h>

#include "Fuse/FuseBitDetailDlg.h"
#include "Fuse/FuseLayout.h"
#include "frame/FrameFixture.h"
#include "support/ButtonClick.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace frametest
{
namespace
{
using testenv::ClickButton;

// Low layout 1: bit 7 unimplemented, defaults 1,1,0,0,0,0,1,1 (C3).
// High layout 2: bits 0 and 3 only.
const char* const kLayouts = R"(<?xml version="1.0" encoding="UTF-8"?>
<FUSELAYOUTS>
  <LOWFUSE><LAYOUT id="1">
    <BIT position="0" name="CKSEL0" details="Clock bit 0" default="1"/>
    <BIT position="1" name="CKSEL1" details="Clock bit 1" default="1"/>
    <BIT position="2" name="CKSEL2" details="Clock bit 2" default="0"/>
    <BIT position="3" name="CKSEL3" details="Clock bit 3" default="0"/>
    <BIT position="4" name="SUT0" details="Start-up 0" default="0"/>
    <BIT position="5" name="SUT1" details="Start-up 1" default="0"/>
    <BIT position="6" name="CKOUT" details="Clock out" default="1"/>
    <BIT position="7" name="UNIMPLEMENTED" details="Not used" default="1"/>
  </LAYOUT></LOWFUSE>
  <HIGHFUSE><LAYOUT id="2">
    <BIT position="0" name="BOOTRST" details="Boot reset"/><BIT position="3" name="EESAVE" details="Keep EEPROM"/>
  </LAYOUT></HIGHFUSE>
  <LOCKBITS><LAYOUT id="1">
    <BIT position="0" name="LB1" details="Lock 1"/><BIT position="1" name="LB2" details="Lock 2"/>
    <BIT position="2" name="UNIMPLEMENTED"/><BIT position="3" name="UNIMPLEMENTED"/>
    <BIT position="4" name="UNIMPLEMENTED"/><BIT position="5" name="UNIMPLEMENTED"/>
    <BIT position="6" name="UNIMPLEMENTED"/><BIT position="7" name="UNIMPLEMENTED"/>
  </LAYOUT></LOCKBITS>
</FUSELAYOUTS>
)";

CFuseLayout LowLayout(const std::string& file)
{
    CFuseLayout layout(255);
    EXPECT_TRUE(layout.LoadLayout(1, FUSE_SECTION_LOW, file));
    return layout;
}

// Lets the bit detail dialog run its own modal loop and plays `script` in
// it; message boxes are answered with OK and their texts kept.
class DialogScript : public wxModalDialogHook
{
public:
    explicit DialogScript(std::function<void(CFuseBitDetailDlg&)> script) : m_script(std::move(script))
    {
        Register();
    }
    ~DialogScript() override { Unregister(); }

    std::vector<wxString> messages;
    int detailDialogs = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* details = dynamic_cast<CFuseBitDetailDlg*>(dialog))
        {
            ++detailDialogs;
            details->CallAfter([this, details] { m_script(*details); });
            return wxID_NONE;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            messages.push_back(box->GetCaption() + ": " + box->GetMessage());
            return wxID_OK;
        }
        ADD_FAILURE() << "unexpected dialog " << dialog->GetTitle();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CFuseBitDetailDlg&)> m_script;
};

void Activate(CFuseBitDetailDlg& dlg, long row)
{
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, CFuseBitDetailDlg::ID_WXLISTCTRL1);
    event.SetEventObject(dlg.WxListCtrl1);
    event.SetIndex(row);
    dlg.WxListCtrl1->GetEventHandler()->ProcessEvent(event);
}

wxString Cell(CFuseBitDetailDlg& dlg, long row, int column) { return dlg.WxListCtrl1->GetItemText(row, column); }

std::vector<wxString> Column(CFuseBitDetailDlg& dlg, int column)
{
    std::vector<wxString> cells;
    for (long row = 0; row < dlg.WxListCtrl1->GetItemCount(); ++row)
        cells.push_back(Cell(dlg, row, column));
    return cells;
}

const wxString P0 = "PROGRAMMED(0)";
const wxString U1 = "UN PROGRAMMED(1)";

class FuseBitDetailDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        file = testenv::MakeTempDir("details") + "/fuselayout.xml";
        testenv::WriteFile(file, kLayouts);
    }
    std::string file;
};

TEST_F(FuseBitDetailDlgTest, TableShowsEveryBitWithStateAndDefault)
{
    CFuseBitDetailDlg dlg(nullptr, -1, "ignored");
    EXPECT_EQ(dlg.GetTitle(), "Fuse Bit Details");
    dlg.SetLayout(LowLayout(file), 0x62);
    EXPECT_EQ(dlg.GetValue(), 0xE2) << "unimplemented bit 7 reads 1";

    ASSERT_EQ(dlg.WxListCtrl1->GetItemCount(), 8);
    ASSERT_EQ(dlg.WxListCtrl1->GetColumnCount(), 5);
    const char* headings[] = {"Bit No.", "Name", "Description", "Status", "Default Value"};
    for (int c = 0; c < 5; ++c)
    {
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        dlg.WxListCtrl1->GetColumn(c, heading);
        EXPECT_EQ(heading.GetText(), headings[c]);
    }
    EXPECT_EQ(Column(dlg, 0), (std::vector<wxString>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(Cell(dlg, 4, 1), "SUT0");
    EXPECT_EQ(Cell(dlg, 4, 2), "Start-up 0");
    EXPECT_EQ(Column(dlg, 3), (std::vector<wxString>{P0, U1, P0, P0, P0, U1, U1, U1}));
    EXPECT_EQ(Column(dlg, 4), (std::vector<wxString>{U1, U1, P0, P0, P0, P0, U1, U1}));
    EXPECT_EQ(dlg.WxListCtrl1->GetItemTextColour(7), wxColour(128, 128, 128));
    EXPECT_NE(dlg.WxListCtrl1->GetItemTextColour(6), wxColour(128, 128, 128));

    // Every text fits: the list shows all columns, the buttons their labels.
    int columns = 0;
    for (int c = 0; c < 5; ++c)
        columns += dlg.WxListCtrl1->GetColumnWidth(c);
    EXPECT_GE(dlg.WxListCtrl1->GetSize().x, columns);
    for (wxButton* b : {dlg.WxButtonDefault, dlg.WxButtonOk, dlg.WxButtonCancel})
        EXPECT_GE(b->GetSize().x, b->GetBestSize().x) << b->GetLabel();
}

// The descriptions come from the data file in English and are translated only
// when shown, through the same catalog as the program's own texts.
TEST_F(FuseBitDetailDlgTest, DescriptionsAreShownInTheUserLanguage)
{
    const std::string data = testenv::DataDir();
    const std::string mo = data + "/lang/de_DE/duzavid.mo";
    if (!wxFileExists(mo))
        GTEST_SKIP() << "the German catalog " << mo << " has not been built";
    CFuseLayout layout(255);
    ASSERT_TRUE(layout.LoadLayout(2, FUSE_SECTION_LOW, data + "/Data/fuselayout.xml"));
    ASSERT_EQ(layout.BitDetails(7), "Clock starts divided by 8");

    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(data + "/lang");
    auto* german = new wxTranslations;
    german->SetLanguage("de_DE");
    wxTranslations::Set(german);
    ASSERT_TRUE(german->AddCatalog("duzavid"));
    {
        CFuseBitDetailDlg dlg(nullptr);
        dlg.SetLayout(layout, 0x62);
        EXPECT_EQ(Cell(dlg, 7, 1), "CKDIV8");
        EXPECT_EQ(Cell(dlg, 7, 2), wxString::FromUTF8("Takt startet durch 8 geteilt"));
        EXPECT_EQ(Cell(dlg, 0, 2), wxString::FromUTF8("Taktquelle wählen, Bit 0"));
    }
    wxTranslations::Set(nullptr);
    EXPECT_EQ(layout.BitDetails(7), "Clock starts divided by 8") << "the data stays English";
}

// Rows of bits that differ from the factory default are bold on a tinted
// background, and follow toggles and "Load Default Values"; an unimplemented
// bit never counts as changed.
TEST_F(FuseBitDetailDlgTest, ChangedBitsStandOut)
{
    CFuseBitDetailDlg dlg(nullptr);
    dlg.SetLayout(LowLayout(file), 0x62); // defaults C3: bits 0 and 5 differ
    const auto marked = [&dlg] {
        std::vector<long> rows;
        for (long row = 0; row < 8; ++row)
        {
            const bool bold = dlg.WxListCtrl1->GetItemFont(row).GetWeight() == wxFONTWEIGHT_BOLD;
            const bool tinted = dlg.WxListCtrl1->GetItemBackgroundColour(row) == CFuseBitDetailDlg::ChangedBackground();
            EXPECT_EQ(bold, tinted) << "row " << row;
            if (bold)
                rows.push_back(row);
        }
        return rows;
    };
    EXPECT_EQ(marked(), (std::vector<long>{0, 5}));
    // Every cell has room for its text in bold, whichever row is marked,
    // with the margin a cell needs beside its text (24 pixels).
    const wxFont bold = dlg.WxListCtrl1->GetFont().Bold();
    for (long row = 0; row < 8; ++row)
        for (int c = 0; c < 5; ++c)
        {
            int width = 0;
            dlg.WxListCtrl1->GetTextExtent(Cell(dlg, row, c), &width, nullptr, nullptr, nullptr, &bold);
            EXPECT_GE(dlg.WxListCtrl1->GetColumnWidth(c), width + 24) << "row " << row << " column " << c;
        }
    Activate(dlg, 0);
    Activate(dlg, 2);
    EXPECT_EQ(marked(), (std::vector<long>{2, 5}));
    ClickButton(dlg.WxButtonDefault);
    EXPECT_EQ(marked(), std::vector<long>{});
    EXPECT_FALSE(dlg.WxStaticTextChanged->GetLabel().empty());
}

TEST_F(FuseBitDetailDlgTest, ToggleDefaultsAndTheWaysOut)
{
    struct
    {
        const char* what;
        std::function<void(CFuseBitDetailDlg&)> script;
        int result;
        int value;
        std::vector<wxString> messages;
    } const cases[] = {
        {"toggle row 0 and OK",
         [](CFuseBitDetailDlg& d) {
             Activate(d, 0);
             EXPECT_EQ(Cell(d, 0, 3), U1);
             ClickButton(d.WxButtonOk);
         },
         wxID_OK, 0xE3, {}},
        {"toggle row 0 twice",
         [](CFuseBitDetailDlg& d) {
             Activate(d, 0);
             Activate(d, 0);
             EXPECT_EQ(Cell(d, 0, 3), P0);
             ClickButton(d.WxButtonOk);
         },
         wxID_OK, 0xE2, {}},
        {"the unimplemented row refuses",
         [](CFuseBitDetailDlg& d) {
             Activate(d, 7);
             EXPECT_EQ(Cell(d, 7, 3), U1);
             ClickButton(d.WxButtonOk);
         },
         wxID_OK, 0xE2, {"Message: You cannot change an unimplemented bit!"}},
        {"load default values",
         [](CFuseBitDetailDlg& d) {
             ClickButton(d.WxButtonDefault);
             EXPECT_EQ(Column(d, 3), Column(d, 4));
             ClickButton(d.WxButtonOk);
         },
         wxID_OK, 0xC3, {}},
        {"cancel",
         [](CFuseBitDetailDlg& d) {
             Activate(d, 1);
             ClickButton(d.WxButtonCancel);
         },
         wxID_CANCEL, -1, {}},
        {"close box",
         [](CFuseBitDetailDlg& d) {
             Activate(d, 1);
             d.Close();
         },
         wxID_CANCEL, -1, {}},        {"escape",
         [](CFuseBitDetailDlg& d) {
             Activate(d, 1);
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             d.GetEventHandler()->ProcessEvent(key);
             if (d.IsModal())
                 d.EndModal(wxID_ABORT); // the key did nothing
         },
         wxID_CANCEL, -1, {}},
    };
    for (const auto& c : cases)
    {
        DialogScript script(c.script);
        CFuseBitDetailDlg dlg(nullptr);
        dlg.SetLayout(LowLayout(file), 0xE2);
        EXPECT_EQ(dlg.ShowModal(), c.result) << c.what;
        if (c.result == wxID_OK)
        {
            EXPECT_EQ(dlg.GetValue(), c.value) << c.what;
        }
        EXPECT_EQ(script.messages, c.messages) << c.what;
    }
}

// The fuse page's buttons: a chip whose low layout is 1 and high layout 2 in
// the working folder's fuselayout.xml; its extended layout is missing there.
class BitDetailsButtons : public FrameTest
{
protected:
    void SetUp() override
    {
        Build(kChips);
        testenv::WriteFile("Data/fuselayout.xml", kLayouts);
    }

    void Details(wxButton* button) { ClickButton(button); }

    static const char* const kChips;
};

const char* const BitDetailsButtons::kChips = R"(<?xml version="1.0" encoding="UTF-8"?>
<CHIPLIST><CHIP>
  <NAME>ATlayouts</NAME><FLASH>32768</FLASH><EEPROM>1024</EEPROM><PAGE>128</PAGE><SIG>0x000F951E</SIG>
  <LFUSE layout="1">YES</LFUSE><HFUSE layout="2">YES</HFUSE><EFUSE layout="9">YES</EFUSE>
  <LOCK layout="1">YES</LOCK><CALIB>YES</CALIB><PLACEMENT>x.bmp</PLACEMENT>
</CHIP><CHIP>
  <NAME>ATnolocklayout</NAME><FLASH>32768</FLASH><EEPROM>1024</EEPROM><PAGE>128</PAGE><SIG>0x000E951E</SIG>
  <LFUSE layout="1">YES</LFUSE><HFUSE layout="2">YES</HFUSE><EFUSE layout="9">YES</EFUSE>
  <LOCK>YES</LOCK><CALIB>YES</CALIB><PLACEMENT>x.bmp</PLACEMENT>
</CHIP><CHIP>
  <NAME>ATnolock</NAME><FLASH>32768</FLASH><EEPROM>1024</EEPROM><PAGE>128</PAGE><SIG>0x000D951E</SIG>
  <LFUSE layout="1">YES</LFUSE><HFUSE layout="2">YES</HFUSE><EFUSE layout="9">YES</EFUSE>
  <LOCK layout="1">NO</LOCK><CALIB>YES</CALIB><PLACEMENT>x.bmp</PLACEMENT>
</CHIP></CHIPLIST>
)";

TEST_F(BitDetailsButtons, OkPutsTheValueIntoTheBoxCancelLeavesIt)
{
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("62");
    {
        DialogScript script([this](CFuseBitDetailDlg& d) {
            EXPECT_EQ(d.GetParent(), frame) << "the main window is the parent";
            EXPECT_EQ(Cell(d, 0, 1), "CKSEL0");
            Activate(d, 0);
            ClickButton(d.WxButtonOk);
        });
        Details(Control<wxButton>(frame, ID_WXBUTTONLFDETAIL));
        EXPECT_EQ(script.detailDialogs, 1);
    }
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E3");

    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue(" 0x5");
    for (auto end : {std::function<void(CFuseBitDetailDlg&)>(
                         [](CFuseBitDetailDlg& d) {
                             Activate(d, 0);
                             ClickButton(d.WxButtonCancel);
                         }),
                     std::function<void(CFuseBitDetailDlg&)>([](CFuseBitDetailDlg& d) {
                         EXPECT_EQ(Cell(d, 1, 1), "NO NAME");
                         EXPECT_EQ(Cell(d, 1, 2), "NO Details Available");
                         Activate(d, 0);
                         d.Close();
                     })})
    {
        DialogScript script(end);
        Details(Control<wxButton>(frame, ID_WXBUTTONHFDETAIL));
        EXPECT_EQ(script.detailDialogs, 1);
        EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), " 0x5");
    }

    DialogScript script([](CFuseBitDetailDlg& d) {
        Activate(d, 3);
        ClickButton(d.WxButtonOk);
    });
    Details(Control<wxButton>(frame, ID_WXBUTTONHFDETAIL));
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "0D");
}

TEST_F(BitDetailsButtons, NoLayoutOrAnInvalidBoxOpensNoDialog)
{
    {
        DialogScript script([](CFuseBitDetailDlg&) { ADD_FAILURE() << "no dialog expected"; });
        Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->SetValue("FF");
        Details(Control<wxButton>(frame, ID_WXBUTTONEFDETAIL));
        Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->SetValue("XY");
        Details(Control<wxButton>(frame, ID_WXBUTTONLFDETAIL));
        Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->SetValue("--");
        Details(Control<wxButton>(frame, ID_WXBUTTONHFDETAIL));
        EXPECT_EQ(script.detailDialogs, 0);
        EXPECT_EQ(script.messages,
                  (std::vector<wxString>{"Message: Sorry, Extended Fuse bit details NOT available for this chip",
                                         "Error: Invalid Value for Low Fuse Byte !",
                                         "Error: Invalid Value for High Fuse Byte !"}));
    }
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "XY");
}

// The lock byte has its button too: its layout from the LOCKBITS section,
// enabled only for a chip that has a lock byte and a lock layout.
TEST_F(BitDetailsButtons, LockByteHasBitDetails)
{
    auto* button = Control<wxButton>(frame, ID_WXBUTTONLOCKDETAIL);
    EXPECT_EQ(button->GetLabel(), "Bit Details ...");
    EXPECT_TRUE(button->IsEnabled());
    Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->SetValue("FF");
    {
        DialogScript script([](CFuseBitDetailDlg& d) {
            EXPECT_EQ(Column(d, 1), (std::vector<wxString>{"LB1", "LB2", "UNIMPLEMENTED", "UNIMPLEMENTED",
                                                           "UNIMPLEMENTED", "UNIMPLEMENTED", "UNIMPLEMENTED",
                                                           "UNIMPLEMENTED"}));
            Activate(d, 1);
            ClickButton(d.WxButtonOk);
        });
        Details(button);
        EXPECT_EQ(script.detailDialogs, 1);
    }
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->GetValue(), "FD");
    {
        DialogScript script([](CFuseBitDetailDlg&) { ADD_FAILURE() << "no dialog expected"; });
        Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->SetValue("--");
        Details(button);
        EXPECT_EQ(script.messages, std::vector<wxString>{"Error: Invalid Value for Lock Byte !"});
    }

    Command(ID_MNU_CHIP_FIRST + 1);
    EXPECT_FALSE(button->IsEnabled()) << "no lock layout";
    Command(ID_MNU_CHIP_FIRST + 2);
    EXPECT_FALSE(button->IsEnabled()) << "no lock byte";
    Command(ID_MNU_CHIP_FIRST + 0);
    EXPECT_TRUE(button->IsEnabled());
}
}
}
