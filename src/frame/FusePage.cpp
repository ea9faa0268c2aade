#include "frame/DUZAvidFrm.h"

#include <algorithm>
#include <tuple>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockSafety.h"
#include "Fuse/FuseBitDetailDlg.h"
#include "Fuse/FuseLayout.h"
#include "Fuse/FuseSafety.h"
#include "Fuse/FuseSummary.h"
#include "session/FuseValues.h"
#include "session/ProgrammingRequests.h"
#include "settings/Settings.h"
#include "tasks/ProgressDlg.h"

namespace
{
// Notebook page of the fuse boxes.
constexpr size_t FUSE_PAGE = 2;

// A byte the chip lacks has its group disabled and unticked; its bit-details
// button, where the group has one, also needs the byte's bit layout.
void ApplyPresence(bool present, wxStaticBox* box, wxCheckBox* check, wxTextCtrl* edit,
                   wxButton* details = nullptr, int32_t layout = 0)
{
    box->Enable(present);
    check->Enable(present);
    if (!present)
        check->SetValue(false);
    edit->Enable(present);
    if (details)
        details->Enable(present && layout != 0);
}

// Lets the user type or paste at most `limit` characters into a box. The
// control's own maximum length would also refuse longer texts that the
// program puts there (a read value, a restored one), which must stay whole.
void LimitTyping(wxTextCtrl* box, long limit)
{
    const auto room = [box, limit] {
        long from = 0;
        long to = 0;
        box->GetSelection(&from, &to);
        return limit - (box->GetLastPosition() - (to - from));
    };
    box->Bind(wxEVT_CHAR, [room](wxKeyEvent& event) {
        const int typed = event.GetUnicodeKey();
        const bool inserts = typed != WXK_NONE && typed >= WXK_SPACE && typed != WXK_DELETE
                             && !event.ControlDown() && !event.AltDown();
        if (inserts && room() <= 0)
        {
            wxBell();
            return;
        }
        event.Skip();
    });
    box->Bind(wxEVT_TEXT_PASTE, [box, room](wxClipboardTextEvent&) {
        wxString text;
        if (wxTheClipboard->Open())
        {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        box->WriteText(text.Left(static_cast<size_t>(std::max(0L, room()))));
    });
}

// Ids of one fuse byte's controls.
struct FuseGroupIds
{
    wxWindowID box;
    wxWindowID check;
    wxWindowID prefix;
    wxWindowID edit;
};

// Where they go.
struct FuseGroupPlaces
{
    wxRect box;
    wxRect check;
    wxPoint prefix;
    wxRect edit;
};

// One fuse byte's group: its frame, the "Write" tick, the "0x" label and the
// value box, which takes at most `digits` characters from the user.
std::tuple<wxStaticBox*, wxCheckBox*, wxStaticText*, wxTextCtrl*>
CreateFuseGroup(wxWindow* page, const wxString& title, const FuseGroupIds& ids,
                const FuseGroupPlaces& at, long digits)
{
    auto* box = new wxStaticBox(page, ids.box, title, at.box.GetPosition(), at.box.GetSize());
    auto* check = new wxCheckBox(page, ids.check, _("Write"), at.check.GetPosition(), at.check.GetSize());
    auto* prefix = new wxStaticText(page, ids.prefix, _("0x"), at.prefix);
    auto* edit = new wxTextCtrl(page, ids.edit, wxEmptyString, at.edit.GetPosition(), at.edit.GetSize());
    LimitTyping(edit, digits);
    return {box, check, prefix, edit};
}

// The group's bit-details button, centred in the group's frame and as wide
// as its text needs (within the frame).
wxButton* CreateDetailsButton(wxWindow* page, wxWindowID id, wxStaticBox* box, int y)
{
    auto* button = new wxButton(page, id, _("Bit Details ..."), wxPoint(0, y), wxSize(86, 29));
    const wxRect frame = box->GetRect();
    const int width = std::min(frame.width - 8, std::max(86, button->GetBestSize().x));
    button->SetSize(frame.x + (frame.width - width) / 2, y, width, 29);
    return button;
}
}

void PICProgFrm::CreateFusePage()
{
    wxPanel* page = WxFusePage;

    std::tie(WxStaticBoxLFuse, WxCheckLFuse, WxStaticText4, WxEditLFuse) = CreateFuseGroup(
        page, _("Low Fuse"), {ID_WXLFUSEBOX, ID_WXCHECKLFUSE, ID_WXSTATICTEXT4, ID_WXEDITLFUSE},
        {{22, 22, 121, 142}, {31, 40, 84, 29}, {59, 77}, {87, 77, 47, 29}}, 2);
    WxButtonLFDetail = CreateDetailsButton(page, ID_WXBUTTONLFDETAIL, WxStaticBoxLFuse, 123);

    std::tie(WxStaticBoxHFuse, WxCheckHFuse, WxStaticText5, WxEditHFuse) = CreateFuseGroup(
        page, _("High Fuse"), {ID_WXHFUSEBOX, ID_WXCHECKHFUSE, ID_WXSTATICTEXT5, ID_WXEDITHFUSE},
        {{151, 22, 121, 142}, {160, 40, 85, 29}, {197, 77}, {216, 77, 47, 29}}, 2);
    WxButtonHFDetail = CreateDetailsButton(page, ID_WXBUTTONHFDETAIL, WxStaticBoxHFuse, 123);

    std::tie(WxStaticBoxEFuse, WxCheckEFuse, WxStaticText6, WxEditEFuse) = CreateFuseGroup(
        page, _("Extented Fuse"), {ID_WXEFUSEBOX, ID_WXCHECKEFUSE, ID_WXSTATICTEXT6, ID_WXEDITEFUSE},
        {{280, 22, 122, 142}, {290, 40, 84, 29}, {327, 77}, {345, 77, 47, 29}}, 2);
    WxButtonEFDetail = CreateDetailsButton(page, ID_WXBUTTONEFDETAIL, WxStaticBoxEFuse, 123);

    std::tie(WxStaticBoxLock, WxCheckLock, WxStaticText7, WxEditLock) = CreateFuseGroup(
        page, _("Lock Fuse"), {ID_WXLOCKBOX, ID_WXCHECKLOCK, ID_WXSTATICTEXT7, ID_WXEDITLOCK},
        {{410, 22, 121, 142}, {419, 40, 84, 29}, {456, 77}, {474, 77, 48, 29}}, 2);
    WxButtonLockDetail = CreateDetailsButton(page, ID_WXBUTTONLOCKDETAIL, WxStaticBoxLock, 123);

    std::tie(WxStaticBoxCalib, WxCheckCalib, WxStaticText8, WxEditCalib) = CreateFuseGroup(
        page, _("Calibration"), {ID_WXCALIBBOX, ID_WXCHECKCALIB, ID_WXSTATICTEXT8, ID_WXEDITCALIB},
        {{539, 22, 121, 142}, {548, 40, 84, 29}, {548, 77}, {567, 77, 84, 29}}, 8);

    WxButtonReadFuse = new wxButton(page, ID_WXBUTTONREADFUSE, _("Read All"), wxPoint(412, 207),
                                    wxSize(121, 38));
    WxButtonWriteFuse = new wxButton(page, ID_WXBUTTONWRITEFUSE, _("Write"), wxPoint(539, 208),
                                     wxSize(121, 38));

    wxBitmap clock;
    clock.LoadFile("./Images/icons/draw-wave-icon.png", wxBITMAP_TYPE_PNG);
    WxBitmapButtonConfigureClock =
        new wxBitmapButton(page, ID_WXBITMAPBUTTONCONFIGURECLOCK, clock, wxPoint(35, 283),
                           wxSize(92, 92), wxBU_AUTODRAW);

    WxStaticTextFuseSource =
        new wxStaticText(page, ID_WXSTATICTEXTFUSESOURCE, wxEmptyString, wxPoint(22, 176), wxSize(380, -1));
    WxStaticTextFuseSummary =
        new wxStaticText(page, ID_WXSTATICTEXTFUSESUMMARY, wxEmptyString, wxPoint(140, 270), wxSize(520, -1));
    WxStaticTextFuseRisks =
        new wxStaticText(page, ID_WXSTATICTEXTFUSERISKS, wxEmptyString, wxPoint(140, 340), wxSize(520, -1));
    WxStaticTextFuseRisks->SetForegroundColour(*wxRED);
    // A change the program makes says where its values came from after
    // this (PutFuseValues); any other is the user's.
    for (wxTextCtrl* box : FuseValueBoxes())
        box->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            if (m_bPuttingFuseValues)
                return;
            if (const CAVRChip* chip = SelectedChip())
                m_FuseOrigin = {FuseValueOrigin::Kind::Edited, chip->m_strName, wxString()};
            UpdateFuseSummary();
        });
}

void PICProgFrm::UpdateFuseSummary()
{
    const CAVRChip* chip = SelectedChip();
    if (!chip || !WxStaticTextFuseSummary)
        return;
    FuseBytes values;
    const struct
    {
        bool present;
        wxTextCtrl* box;
        FuseByte byte;
    } boxes[] = {{chip->m_bLowFuse, WxEditLFuse, FuseByte::Low},
                 {chip->m_bHighFuse, WxEditHFuse, FuseByte::High},
                 {chip->m_bExtFuse, WxEditEFuse, FuseByte::Ext}};
    for (const auto& b : boxes)
    {
        uint8_t value = 0;
        if (b.present && ParseFuseByte(b.box->GetValue(), &value))
            values[b.byte] = value;
    }
    const FuseOriginText origin = DescribeFuseOrigin(m_FuseOrigin, chip->m_strName);
    WxStaticTextFuseSource->SetLabel(origin.source);
    // Values nobody entered have no meaning or risk worth showing.
    FuseSummary summary;
    if (origin.note.empty())
        summary = SummarizeFuses(*chip, values, g_Settings.nISPClock, FuseLayoutPath(), ClockSystemPath());
    else
        summary.lines = origin.note;
    WxStaticTextFuseSummary->SetLabel(summary.lines);
    WxStaticTextFuseSummary->Wrap(520);
    WxStaticTextFuseRisks->SetLabel(summary.risks);
    WxStaticTextFuseRisks->Wrap(520);
    // The risks follow the summary, however many lines it wrapped to.
    const wxRect above = WxStaticTextFuseSummary->GetRect();
    WxStaticTextFuseRisks->Move(above.x, above.GetBottom() + 6);
}

void PICProgFrm::UpdateFuseControls(const CAVRChip& chip)
{
    ApplyPresence(chip.m_bLowFuse, WxStaticBoxLFuse, WxCheckLFuse, WxEditLFuse, WxButtonLFDetail,
                  chip.m_nLowFuseLayout);
    ApplyPresence(chip.m_bHighFuse, WxStaticBoxHFuse, WxCheckHFuse, WxEditHFuse, WxButtonHFDetail,
                  chip.m_nHighFuseLayout);
    ApplyPresence(chip.m_bExtFuse, WxStaticBoxEFuse, WxCheckEFuse, WxEditEFuse, WxButtonEFDetail,
                  chip.m_nExtFuseLayout);
    ApplyPresence(chip.m_bLockByte, WxStaticBoxLock, WxCheckLock, WxEditLock, WxButtonLockDetail,
                  chip.m_nLockLayout);
    ApplyPresence(chip.m_bCalibration, WxStaticBoxCalib, WxCheckCalib, WxEditCalib);
    UpdateFuseSummary();
}

std::array<wxTextCtrl*, FUSE_BOX_COUNT> PICProgFrm::FuseValueBoxes() const
{
    return {WxEditLFuse, WxEditHFuse, WxEditEFuse, WxEditLock};
}

std::array<wxCheckBox*, FUSE_BOX_COUNT> PICProgFrm::FuseWriteTicks() const
{
    return {WxCheckLFuse, WxCheckHFuse, WxCheckEFuse, WxCheckLock};
}

void PICProgFrm::ReadFuseBoxes(FuseBox (&boxes)[FUSE_BOX_COUNT]) const
{
    const auto values = FuseValueBoxes();
    const auto ticks = FuseWriteTicks();
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
        boxes[i] = {ticks[i]->GetValue(), values[i]->GetValue()};
}

bool PICProgFrm::CollectFuseValues(TaskRequest& request)
{
    FuseBox boxes[FUSE_BOX_COUNT];
    ReadFuseBoxes(boxes);
    wxString message;
    if (CollectFuseRequest(boxes, request, &message))
        return true;
    wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
    return false;
}

void PICProgFrm::PutFuseValues(const std::optional<wxString> (&texts)[FUSE_BOX_COUNT], const FuseValueOrigin& origin)
{
    const auto boxes = FuseValueBoxes();
    m_bPuttingFuseValues = true;
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
        if (texts[i])
            boxes[i]->SetValue(*texts[i]);
    m_bPuttingFuseValues = false;
    m_FuseOrigin = origin;
    UpdateFuseSummary();
}

void PICProgFrm::ShowReadFuses(const TaskRequest& result)
{
    const CAVRChip& chip = *SelectedChip();
    const FuseBoxTexts texts = FuseTextsAfterRead(chip, result);
    if (texts.calibration)
        WxEditCalib->SetValue(*texts.calibration);
    const std::optional<wxString> values[FUSE_BOX_COUNT] = {texts.low, texts.high, texts.ext, texts.lock};
    if (result.m_bDataValid)
        PutFuseValues(values, {FuseValueOrigin::Kind::Read, chip.m_strName, wxDateTime::Now().Format("%H:%M")});
    else
        PutFuseValues(values, {FuseValueOrigin::Kind::ReadFailed, chip.m_strName, wxString()});
}

void PICProgFrm::OnReadFuses(wxCommandEvent&)
{
    const auto dlg = RunProgrammingTask(ProgCommand::ReadFuses);
    if (!dlg)
        return;
    ShowReadFuses(*dlg);
    WxNotebook->SetSelection(FUSE_PAGE);
}

void PICProgFrm::OnWriteFuses(wxCommandEvent&) { RunProgrammingTask(ProgCommand::WriteFuses); }

void PICProgFrm::OnWriteFusesMenu(wxCommandEvent& event)
{
    WxNotebook->SetSelection(FUSE_PAGE);
    OnWriteFuses(event);
}

void PICProgFrm::ShowFuseBitDetails(FuseByte byte)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    switch (byte)
    {
    case FuseByte::Low:
        ShowBitDetails(chip->m_nLowFuseLayout, FUSE_SECTION_LOW,
                       wxTRANSLATE("Sorry, Low Fuse bit details NOT available for this chip"), FUSE_BOX_LOW,
                       "Error");
        break;
    case FuseByte::High:
        ShowBitDetails(chip->m_nHighFuseLayout, FUSE_SECTION_HIGH,
                       wxTRANSLATE("Sorry, High Fuse bit details NOT available for this chip"), FUSE_BOX_HIGH,
                       _("Error"));
        break;
    case FuseByte::Ext:
        ShowBitDetails(chip->m_nExtFuseLayout, FUSE_SECTION_EXT,
                       wxTRANSLATE("Sorry, Extended Fuse bit details NOT available for this chip"), FUSE_BOX_EXT,
                       _("Error"));
        break;
    }
}

void PICProgFrm::ShowLockBitDetails()
{
    if (const CAVRChip* chip = SelectedChip())
        ShowBitDetails(chip->m_nLockLayout, FUSE_SECTION_LOCK,
                       wxTRANSLATE("Sorry, Lock bit details NOT available for this chip"), FUSE_BOX_LOCK, _("Error"));
}

void PICProgFrm::ShowBitDetails(int32_t layoutId, int section, const char* unavailable, FuseBoxIndex index,
                                const wxString& errorCaption)
{
    wxTextCtrl* box = FuseValueBoxes()[index];
    // Id 0 is "no layout", whatever the file holds.
    CFuseLayout layout(255);
    if (layoutId == 0 || !layout.LoadLayout(layoutId, section))
    {
        wxMessageBox(wxGetTranslation(unavailable), "Message", wxOK | wxCENTRE, this);
        return;
    }

    uint8_t value = 0;
    if (!ParseFuseByte(box->GetValue(), &value))
    {
        wxMessageBox(InvalidFuseMessage(index), errorCaption, wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }

    CFuseBitDetailDlg dlg(this, -1, "", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dlg.SetLayout(layout, value);
    if (dlg.ShowModal() == wxID_OK)
        box->SetValue(wxString::Format("%02X", dlg.GetValue() & 0xFF));
}

void PICProgFrm::OnLowFuseDetails(wxCommandEvent&) { ShowFuseBitDetails(FuseByte::Low); }

void PICProgFrm::OnHighFuseDetails(wxCommandEvent&) { ShowFuseBitDetails(FuseByte::High); }

void PICProgFrm::OnExtFuseDetails(wxCommandEvent&) { ShowFuseBitDetails(FuseByte::Ext); }

void PICProgFrm::OnLockDetails(wxCommandEvent&) { ShowLockBitDetails(); }

// The clock button is in ClockCommand.cpp.
