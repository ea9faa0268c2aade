#include "frame/DUZAvidFrm.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "frame/FuseValues.h"
#include "frame/ProgrammingRequests.h"
#include "tasks/ProgressDlg.h"

namespace
{
// Notebook page of the fuse boxes.
constexpr size_t FUSE_PAGE = 2;

void ApplyPresence(bool present, wxStaticBox* box, wxCheckBox* check, wxTextCtrl* edit)
{
    box->Enable(present);
    check->Enable(present);
    if (!present)
        check->SetValue(false);
    edit->Enable(present);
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
}

void PICProgFrm::CreateFusePage()
{
    wxPanel* page = WxFusePage;

    WxStaticBoxLFuse = new wxStaticBox(page, ID_WXLFUSEBOX, _("Low Fuse"), wxPoint(22, 22),
                                       wxSize(121, 142));
    WxCheckLFuse = new wxCheckBox(page, ID_WXCHECKLFUSE, _("Write"), wxPoint(31, 40), wxSize(84, 29));
    WxStaticText4 = new wxStaticText(page, ID_WXSTATICTEXT4, _("0x"), wxPoint(59, 77));
    WxEditLFuse = new wxTextCtrl(page, ID_WXEDITLFUSE, wxEmptyString, wxPoint(87, 77), wxSize(47, 29));
    LimitTyping(WxEditLFuse, 2);
    WxButtonLFDetail = new wxButton(page, ID_WXBUTTONLFDETAIL, _("Bit Details ..."),
                                    wxPoint(43, 123), wxSize(86, 29));

    WxStaticBoxHFuse = new wxStaticBox(page, ID_WXHFUSEBOX, _("High Fuse"), wxPoint(151, 22),
                                       wxSize(121, 142));
    WxCheckHFuse = new wxCheckBox(page, ID_WXCHECKHFUSE, _("Write"), wxPoint(160, 40), wxSize(85, 29));
    WxStaticText5 = new wxStaticText(page, ID_WXSTATICTEXT5, _("0x"), wxPoint(197, 77));
    WxEditHFuse = new wxTextCtrl(page, ID_WXEDITHFUSE, wxEmptyString, wxPoint(216, 77), wxSize(47, 29));
    LimitTyping(WxEditHFuse, 2);
    WxButtonHFDetail = new wxButton(page, ID_WXBUTTONHFDETAIL, _("Bit Details ..."),
                                    wxPoint(170, 123), wxSize(86, 29));

    WxStaticBoxEFuse = new wxStaticBox(page, ID_WXEFUSEBOX, _("Extented Fuse"), wxPoint(280, 22),
                                       wxSize(122, 142));
    WxCheckEFuse = new wxCheckBox(page, ID_WXCHECKEFUSE, _("Write"), wxPoint(290, 40), wxSize(84, 29));
    WxStaticText6 = new wxStaticText(page, ID_WXSTATICTEXT6, _("0x"), wxPoint(327, 77));
    WxEditEFuse = new wxTextCtrl(page, ID_WXEDITEFUSE, wxEmptyString, wxPoint(345, 77), wxSize(47, 29));
    LimitTyping(WxEditEFuse, 2);
    WxButtonEFDetail = new wxButton(page, ID_WXBUTTONEFDETAIL, _("Bit Details ..."),
                                    wxPoint(298, 123), wxSize(86, 29));

    WxStaticBoxLock = new wxStaticBox(page, ID_WXLOCKBOX, _("Lock Fuse"), wxPoint(410, 22),
                                      wxSize(121, 142));
    WxCheckLock = new wxCheckBox(page, ID_WXCHECKLOCK, _("Write"), wxPoint(419, 40), wxSize(84, 29));
    WxStaticText7 = new wxStaticText(page, ID_WXSTATICTEXT7, _("0x"), wxPoint(456, 77));
    WxEditLock = new wxTextCtrl(page, ID_WXEDITLOCK, wxEmptyString, wxPoint(474, 77), wxSize(48, 29));
    LimitTyping(WxEditLock, 2);

    WxStaticBoxCalib = new wxStaticBox(page, ID_WXCALIBBOX, _("Calibration"), wxPoint(539, 22),
                                       wxSize(121, 142));
    WxCheckCalib = new wxCheckBox(page, ID_WXCHECKCALIB, _("Write"), wxPoint(548, 40), wxSize(84, 29));
    WxStaticText8 = new wxStaticText(page, ID_WXSTATICTEXT8, _("0x"), wxPoint(548, 77));
    WxEditCalib = new wxTextCtrl(page, ID_WXEDITCALIB, wxEmptyString, wxPoint(567, 77), wxSize(84, 29));
    LimitTyping(WxEditCalib, 8);

    WxButtonReadFuse = new wxButton(page, ID_WXBUTTONREADFUSE, _("Read All"), wxPoint(412, 207),
                                    wxSize(121, 38));
    WxButtonWriteFuse = new wxButton(page, ID_WXBUTTONWRITEFUSE, _("Write"), wxPoint(539, 208),
                                     wxSize(121, 38));

    wxBitmap clock;
    clock.LoadFile("./Images/icons/draw-wave-icon.png", wxBITMAP_TYPE_PNG);
    WxBitmapButtonConfigureClock =
        new wxBitmapButton(page, ID_WXBITMAPBUTTONCONFIGURECLOCK, clock, wxPoint(35, 283),
                           wxSize(92, 92), wxBU_AUTODRAW);
}

void PICProgFrm::UpdateFuseControls(const CAVRChip& chip)
{
    ApplyPresence(chip.m_bLowFuse, WxStaticBoxLFuse, WxCheckLFuse, WxEditLFuse);
    WxButtonLFDetail->Enable(chip.m_bLowFuse && chip.m_nLowFuseLayout != 0);
    ApplyPresence(chip.m_bHighFuse, WxStaticBoxHFuse, WxCheckHFuse, WxEditHFuse);
    WxButtonHFDetail->Enable(chip.m_bHighFuse && chip.m_nHighFuseLayout != 0);
    ApplyPresence(chip.m_bExtFuse, WxStaticBoxEFuse, WxCheckEFuse, WxEditEFuse);
    WxButtonEFDetail->Enable(chip.m_bExtFuse && chip.m_nExtFuseLayout != 0);
    ApplyPresence(chip.m_bLockByte, WxStaticBoxLock, WxCheckLock, WxEditLock);
    ApplyPresence(chip.m_bCalibration, WxStaticBoxCalib, WxCheckCalib, WxEditCalib);
}

bool PICProgFrm::CollectFuseValues(ProgressDlg& dlg)
{
    const FuseBox boxes[FUSE_BOX_COUNT] = {
        {WxCheckLFuse->GetValue(), WxEditLFuse->GetValue()},
        {WxCheckHFuse->GetValue(), WxEditHFuse->GetValue()},
        {WxCheckEFuse->GetValue(), WxEditEFuse->GetValue()},
        {WxCheckLock->GetValue(), WxEditLock->GetValue()},
    };
    wxString message;
    if (CollectFuseRequest(boxes, dlg, &message))
        return true;
    wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
    return false;
}

void PICProgFrm::ShowReadFuses(const TaskRequest& result)
{
    const FuseBoxTexts texts = FuseTextsAfterRead(*SelectedChip(), result);
    const auto put = [](const std::optional<wxString>& text, wxTextCtrl* box) {
        if (text)
            box->SetValue(*text);
    };
    put(texts.low, WxEditLFuse);
    put(texts.high, WxEditHFuse);
    put(texts.ext, WxEditEFuse);
    put(texts.lock, WxEditLock);
    put(texts.calibration, WxEditCalib);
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

// The bit details and the clock configuration come with their dialogs.
void PICProgFrm::OnLowFuseDetails(wxCommandEvent&) {}

void PICProgFrm::OnHighFuseDetails(wxCommandEvent&) {}

void PICProgFrm::OnExtFuseDetails(wxCommandEvent&) {}

void PICProgFrm::OnConfigureClock(wxCommandEvent&) {}
