#include "misc/HelpUs.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "misc/Browser.h"
#include "misc/DonorsList.h"
#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"

namespace
{
enum
{
    ID_WXSTATICTEXT1 = 1002,
    ID_WXSTATICTEXT2 = 1003,
    ID_WXBUTTONDONATE = 1004,
    ID_WXBUTTONFB = 1005,
    ID_WXSTATICTEXT3 = 1006,
    ID_WXMEMODONORS = 1007,
    ID_WXTIMER1 = 1008,
    ID_WXCLOSEBUTTON = 1009,
    ID_WXIMAGE = 4003,
};

const wxColour kListColour(0, 128, 128);
const wxColour kSavedListColour(128, 0, 0);

wxFont BoldFont(wxWindow* window, int points)
{
    wxFont font = window->GetFont();
    font.SetPointSize(points);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}
}

HelpUs::HelpUs(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
               const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    CreateGUIControls();
    Bind(wxEVT_TIMER, &HelpUs::OnTimer, this, ID_WXTIMER1);
    Bind(wxEVT_BUTTON, &HelpUs::OnDonate, this, ID_WXBUTTONDONATE);
    Bind(wxEVT_BUTTON, &HelpUs::OnFacebook, this, ID_WXBUTTONFB);
    Bind(wxEVT_BUTTON, &HelpUs::OnCloseButton, this, ID_WXCLOSEBUTTON);
    Bind(wxEVT_CLOSE_WINDOW, &HelpUs::OnClose, this);
}

HelpUs::~HelpUs()
{
    WxTimer1->Stop();
    delete WxTimer1;
}

void HelpUs::CreateGUIControls()
{
    WxBoxSizer1 = new wxBoxSizer(wxVERTICAL);
    SetSizer(WxBoxSizer1);
    SetAutoLayout(true);

    WxStaticText1 = new wxStaticText(this, ID_WXSTATICTEXT1, _("Please Help Us."));
    WxStaticText1->SetFont(BoldFont(WxStaticText1, 10));
    WxBoxSizer1->Add(WxStaticText1, 0, wxALL, 5);

    WxStaticText2 = new wxStaticText(
        this, ID_WXSTATICTEXT2,
        _("Vornix - AVR Is a free software, but the development costs time and money. So we "
          "require your support to get this going !\nPlease donate some money or like us on "
          "Facebook to show your valuable support. We would be really thankful!"),
        wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    WxBoxSizer1->Add(WxStaticText2, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto button = [this](int id, const wxString& label) {
        auto* control = new wxButton(this, id, label, wxDefaultPosition, wxSize(200, 25));
        WxBoxSizer1->Add(control, 0, wxALIGN_RIGHT | wxALL, 5);
        return control;
    };
    WxButtonDonate = button(ID_WXBUTTONDONATE, _("Donate with Paypal !"));
    WxButtonFB = button(ID_WXBUTTONFB, _("Visit Facebook Page"));
    // Usable from the start: closing cancels the download.
    WxCloseButton = button(ID_WXCLOSEBUTTON, _("Close"));
    // One width for the three, wider where a language's label needs the room.
    int width = 200;
    for (wxButton* b : {WxButtonDonate, WxButtonFB, WxCloseButton})
        width = wxMax(width, b->GetBestSize().x);
    for (wxButton* b : {WxButtonDonate, WxButtonFB, WxCloseButton})
        b->SetMinSize(wxSize(width, 25));

    WxStaticText3 = new wxStaticText(this, ID_WXSTATICTEXT3, _("Recent Donors !"));
    WxStaticText3->SetFont(BoldFont(WxStaticText3, 10));
    WxBoxSizer1->Add(WxStaticText3, 0, wxALL, 5);

    WxMemoDonors = new wxTextCtrl(this, ID_WXMEMODONORS, wxEmptyString, wxDefaultPosition,
                                  wxSize(185, 89), wxTE_MULTILINE | wxTE_READONLY);
    // Text and background together, so a dark desktop theme stays readable.
    WxMemoDonors->SetForegroundColour(kListColour);
    WxMemoDonors->SetBackgroundColour(*wxWHITE);
    WxMemoDonors->SetFont(BoldFont(WxMemoDonors, 12));
    WxBoxSizer1->Add(WxMemoDonors, 1, wxEXPAND | wxALL, 5);

    WxTimer1 = new wxTimer();
    WxTimer1->SetOwner(this, ID_WXTIMER1);
    WxTimer1->Start(100);

    SetTitle(_("Help Us !"));
    Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Center();

    WxImage = new wxImageCtrl(this, ID_WXIMAGE, wxPoint(0, 0), wxSize(640, 64));
    WxImage->SetImage("./Data/pcusart.dll");
    WxImage->SetBackgroundColour(*wxBLACK);
    WxBoxSizer1->Insert(0, WxImage, 0, wxEXPAND, 0);
    Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Center();
}

void HelpUs::OnTimer(wxTimerEvent&)
{
    if (!m_pDownload)
    {
        StartDownload();
        return;
    }
    const DonorsDownload::Stage stage = m_pDownload->Poll();
    ShowProgress(stage);
    if (stage == DonorsDownload::Stage::Succeeded)
    {
        ShowDownloadedList(m_pDownload->List());
        Finish();
    }
    else if (stage == DonorsDownload::Stage::Failed)
    {
        // Not an error box: the appeal works without the list.
        wxLogVerbose("HelpUs: no donors list from the server: %s", m_pDownload->Error());
        ShowProgress(m_pDownload->Reached());
        WxMemoDonors->AppendText(_("\n  Error !"));
        ShowSavedList();
        Finish();
    }
}

void HelpUs::StartDownload()
{
    // The first tick starts the download; later ticks look how it goes.
    WxTimer1->Stop();
    WxMemoDonors->AppendText(_("Connecting to Server ..."));
    const DonorsServer server = DonorsServerAddress();
    m_pDownload = std::make_unique<DonorsDownload>(server.host, server.port);
    WxTimer1->Start(100);
}

void HelpUs::ShowProgress(DonorsDownload::Stage stage)
{
    using Stage = DonorsDownload::Stage;
    const bool connected = stage == Stage::Connected || stage == Stage::Receiving ||
                           stage == Stage::Succeeded;
    const bool receiving = stage == Stage::Receiving || stage == Stage::Succeeded;
    if (connected && m_shownStage == Stage::Connecting)
    {
        WxMemoDonors->AppendText(_("\n  Connected !"));
        WxMemoDonors->AppendText(_("\nOpening remote file ..."));
        m_shownStage = Stage::Connected;
    }
    if (receiving && m_shownStage == Stage::Connected)
    {
        WxMemoDonors->AppendText(_("\n  Success !"));
        WxMemoDonors->AppendText(_("\nReading file ...\n\n"));
        m_shownStage = Stage::Receiving;
    }
}

void HelpUs::ShowDownloadedList(const wxString& list)
{
    WxMemoDonors->Clear();
    WxMemoDonors->AppendText(list);
    if (!SaveDonorsCache(list))
        wxLogVerbose("HelpUs: cannot save the donors list to %s", DonorsCachePath());
}

void HelpUs::ShowSavedList()
{
    const std::optional<wxString> saved = LoadDonorsCache();
    if (!saved)
    {
        WxMemoDonors->AppendText("\n" + _("The list of donors is not available now."));
        return;
    }
    // The colour first: the toolkit gives text the colour it is put in with.
    WxMemoDonors->SetForegroundColour(kSavedListColour);
    WxMemoDonors->SetBackgroundColour(*wxWHITE);
    WxMemoDonors->SetValue(*saved);
    WxMemoDonors->ShowPosition(WxMemoDonors->GetLastPosition());
}

void HelpUs::Finish()
{
    WxTimer1->Stop();
    m_pDownload.reset();
    m_bHandled = true;
    WxCloseButton->Enable(true);
}

void HelpUs::OnDonate(wxCommandEvent&) { OpenDonationPage(); }

void HelpUs::OnFacebook(wxCommandEvent&) { OpenInBrowser(kMakerFanPage); }

void HelpUs::OnCloseButton(wxCommandEvent&)
{
    Close();
}

// Closing cancels a download that still runs and ends the modal loop; the
// dialog itself belongs to its caller's stack.
void HelpUs::OnClose(wxCloseEvent&)
{
    WxTimer1->Stop();
    if (m_pDownload)
        m_pDownload->Cancel();
    m_pDownload.reset();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}
