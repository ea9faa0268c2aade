#pragma once

#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "misc/DonorsDownload.h"

class wxBoxSizer;
class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxImageCtrl;

// The donation appeal: a banner, a short appeal, buttons to the donation
// page and the social-network page, and the list of recent donors fetched
// from the maker's server (or its saved copy). The window never waits for
// the network: the list is fetched on a thread and Close works at once,
// cancelling the download.
class HelpUs : public wxDialog
{
public:
    HelpUs(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Caption"),
           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~HelpUs() override;

    // True once the donors list has been shown, from the server or the
    // saved copy, or the neutral line instead.
    bool DonorsHandled() const { return m_bHandled; }

    wxBoxSizer* WxBoxSizer1;
    wxStaticText* WxStaticText1;
    wxStaticText* WxStaticText2;
    wxButton* WxButtonDonate;
    wxButton* WxButtonFB;
    wxButton* WxCloseButton;
    wxStaticText* WxStaticText3;
    wxTextCtrl* WxMemoDonors;
    wxImageCtrl* WxImage;
    wxTimer* WxTimer1;

private:
    void CreateGUIControls();
    void OnTimer(wxTimerEvent& event);
    void OnDonate(wxCommandEvent& event);
    void OnFacebook(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    // Steps of the donors list, from the download's stages.
    void StartDownload();
    void ShowProgress(DonorsDownload::Stage stage);
    void ShowDownloadedList(const wxString& list);
    void ShowSavedList();
    void Finish();

    std::unique_ptr<DonorsDownload> m_pDownload;
    // The progress texts shown so far, as the last stage they stand for.
    DonorsDownload::Stage m_shownStage = DonorsDownload::Stage::Connecting;
    bool m_bHandled = false;
};
