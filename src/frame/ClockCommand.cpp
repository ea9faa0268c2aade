// The fuse page's clock button: opens the clock dialog on the chip's fuse
// layouts and clock system, and on OK puts the new values into the boxes.
#include "frame/DUZAvidFrm.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "Fuse/ClockConfigDlg.h"
#include "Fuse/ClockSystem.h"
#include "Fuse/FuseLayout.h"
#include "frame/ClockOpening.h"

void PICProgFrm::OnConfigureClock(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    const ClockStart start =
        ClockStartValues(*chip, WxEditLFuse->GetValue(), WxEditHFuse->GetValue(), WxEditEFuse->GetValue());
    if (!start.message.empty())
    {
        const bool invalid = chip->m_nClockSystem != 0;
        wxMessageBox(start.message, invalid ? _("Error") : _("Message"),
                     wxOK | wxCENTRE | (invalid ? wxICON_ERROR : 0), this);
        return;
    }

    CFuseLayout low(start.low);
    CFuseLayout high(start.high);
    CFuseLayout ext(start.ext);
    const struct
    {
        CFuseLayout& layout;
        int32_t id;
        int section;
        bool load;
    } loads[] = {
        {low, chip->m_nLowFuseLayout, FUSE_SECTION_LOW, true},
        {high, chip->m_nHighFuseLayout, FUSE_SECTION_HIGH, true},
        {ext, chip->m_nExtFuseLayout, FUSE_SECTION_EXT, chip->m_bExtFuse},
    };
    for (const auto& l : loads)
    {
        if (l.load && !l.layout.LoadLayout(l.id, l.section))
        {
            wxMessageBox(BitDetailsMissingMessage(l.section), _("Message"), wxOK | wxCENTRE, this);
            return;
        }
    }

    auto system = std::make_unique<CClockSystem>();
    if (!system->Load(chip->m_nClockSystem))
    {
        wxMessageBox(ClockSystemErrorMessage(chip->m_nClockSystem), _("Message"), wxOK | wxCENTRE, this);
        return;
    }

    // The main window stays the parent, so the dialog never opens behind it.
    CClockConfigDlg dlg(this, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    dlg.SetClockSystem(system.release());
    dlg.SetFuseLayouts(&low, &high, &ext);
    if (dlg.ShowModal() != wxID_OK)
        return;
    for (const auto& [layout, box] : {std::pair<CFuseLayout*, wxTextCtrl*>{&low, WxEditLFuse},
                                      {&high, WxEditHFuse}, {&ext, WxEditEFuse}})
        if (layout->GetValue() != -1)
            box->SetValue(wxString::Format("%02X", layout->GetValue()));
}
