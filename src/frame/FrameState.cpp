#include "frame/DUZAvidFrm.h"

#include <wx/confbase.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "chips/ChipDatabase.h"
#include "frame/AppealCounters.h"
#include "frame/RecentFiles.h"
#include "misc/NumberParse.h"
#include "settings/ConfigStore.h"

namespace
{
// Where each fuse box is kept, in FuseBoxIndex order.
const char* const kFuseKeys[FUSE_BOX_COUNT] = {"/State/FUSE/LFuse", "/State/FUSE/HFuse", "/State/FUSE/EFuse",
                                               "/State/FUSE/Lock"};

wxString RecentFileKey(int i) { return wxString::Format("/MRU/File%d", i); }

// A path as a menu label: an ampersand in it is shown, not taken for a
// mnemonic marker.
wxString RecentFileLabel(const wxString& path)
{
    wxString label = path;
    label.Replace("&", "&&");
    return label;
}
}

wxMenu* PICProgFrm::FindMenuByTitle(const wxString& title) const
{
    const int index = WxMenuBar->FindMenu(title);
    return index == wxNOT_FOUND ? nullptr : WxMenuBar->GetMenu(index);
}

void PICProgFrm::LoadState()
{
    const auto config = OpenConfigStore();

    m_Session.SelectChip(ValidChipIndex(config->ReadLong("/State/SelectedChip", 0), m_Session.Chips().GetCount()));
    if (wxMenu* chipMenu = FindMenuByTitle(_("Chip")))
    {
        if (wxMenuItem* item = chipMenu->FindItem(ID_MNU_CHIP_FIRST + static_cast<int>(m_Session.SelectedIndex())))
            item->Check(true);
    }

    m_nMode = static_cast<int32_t>(config->ReadLong("/State/Mode", 1));

    // Paths come back as they were written: "$NAME" in a file name is not
    // a variable to expand.
    config->SetExpandEnvVars(false);
    for (int i = 0; i < kRecentFileCount; ++i)
        m_strRecentFiles[i] = StoredRecentFileEntry(config->Read(RecentFileKey(i), _("<NONE>")), _("<NONE>"));
    if (wxMenu* recentMenu = FindMenuByTitle(_("Recent Files")))
    {
        for (int i = 0; i < kRecentFileCount; ++i)
            recentMenu->Append(ID_MNU_RECENT_FIRST + i, RecentFileLabel(m_strRecentFiles[i]),
                               wxEmptyString, wxITEM_NORMAL);
    }

    std::optional<wxString> fuses[FUSE_BOX_COUNT];
    bool stored = false;
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
    {
        stored = stored || config->HasEntry(kFuseKeys[i]);
        long value = config->ReadLong(kFuseKeys[i], 255);
        // Out of a byte's range either way ("-1" typed, say) comes back as
        // FF, not as "FFFFFFFF" that a write would refuse.
        if (value > 255 || value < 0)
            value = 255;
        fuses[i] = wxString::Format("%02X", static_cast<unsigned>(value));
    }
    // With nothing stored the boxes hold values nobody entered.
    PutFuseValues(fuses, {stored ? FuseValueOrigin::Kind::Restored : FuseValueOrigin::Kind::FirstStart,
                          SelectedChip() ? SelectedChip()->m_strName : wxString(), wxString()});

    ChipsBurnt = static_cast<int32_t>(config->ReadLong(kChipsBurntKey, 0));
    RunCount = static_cast<int32_t>(config->ReadLong(kRunCountKey, 0));
    PopupFreq = static_cast<int32_t>(config->ReadLong(kPopupFreqKey, kDefaultPopupFreq));
    if (RunCountNeedsReset(RunCount, PopupFreq))
        ResetRunCount();
    ShowCounters();
    m_bStateLoaded = true;
}

void PICProgFrm::SaveState()
{
    const auto config = OpenConfigStore();

    config->Write("/State/SelectedChip", static_cast<long>(m_Session.SelectedIndex()));
    config->Write("/State/Mode", static_cast<long>(m_nMode));

    for (int i = 0; i < kRecentFileCount; ++i)
    {
        if (!config->Write(RecentFileKey(i), m_strRecentFiles[i]))
            wxMessageBox(_("Cannot Save Recent File List !"), _("Error"),
                         wxOK | wxICON_ERROR | wxCENTRE, this);
    }

    // The first-start values, still as they were put, are nobody's: not
    // storing them shows the same at the next start and that nobody
    // entered them.
    const auto boxes = FuseValueBoxes();
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
    {
        if (m_FuseOrigin.kind == FuseValueOrigin::Kind::FirstStart && boxes[i]->GetValue() == "FF")
            continue;
        long value = 0;
        if (ParseBaseN(boxes[i]->GetValue(), 16, &value))
            config->Write(kFuseKeys[i], value);
    }
}

void PICProgFrm::AddRecentFile(const wxString& path)
{
    AddRecentFileEntry(m_strRecentFiles, path);
    UpdateRecentFilesMenu();
}

void PICProgFrm::UpdateRecentFilesMenu()
{
    wxMenu* recentMenu = FindMenuByTitle(_("Recent Files"));
    if (!recentMenu)
        return;
    for (int i = 0; i < kRecentFileCount; ++i)
    {
        if (wxMenuItem* item = recentMenu->FindItem(ID_MNU_RECENT_FIRST + i))
            item->SetItemLabel(RecentFileLabel(m_strRecentFiles[i]));
    }
}

void PICProgFrm::OnClose(wxCloseEvent& event)
{
    // Data read from a chip or edited would be gone with the window.
    if (event.CanVeto() && !MayReplace(Replacement::Close, {}))
    {
        event.Veto();
        return;
    }
    WxTimerFileWatch->Stop();
    m_Session.Programmer().Close();
    Destroy();
}
