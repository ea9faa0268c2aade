#include "misc/AboutDlg.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "misc/Browser.h"
#include "misc/HandCursor.h"
#include "misc/WebAddresses.h"
#include "misc/wxImageCtrl.h"
#include "VornixVersion.h"

namespace
{
enum
{
    ID_WXSTATICTEXT1 = 1028,
    ID_WXSTATICTEXT2 = 1029,
    ID_WXSTATICTEXT3 = 1030,
    ID_WXSTATICTEXT4 = 1031,
    ID_WXSTATICTEXT5 = 1032,
    ID_WXSTATICTEXT6 = 1033,
    ID_WXSTATICTEXT7 = 1034,
    ID_WXHYPERLINKCTRL1 = 1035,
    ID_WXSTATICTEXT8 = 1036,
    ID_WXSTATICTEXT9 = 1037,
    ID_WXHYPERLINKCTRL2 = 1038,
    ID_WXSTATICTEXT10 = 1039,
    ID_WXSTATICTEXT11 = 1040,
    ID_WXSTATICTEXT12 = 1044,
    ID_WXSTATICTEXT13 = 1045,
    ID_WXBUTTON1 = 1046,
    ID_WXIMAGE = 4003,
};

constexpr const char* kAuthorName = "The Halvane team";
constexpr const char* kAuthorMail = "team@halvane.example";
constexpr const char* kSupportMail = "support@halvane.example";

// Headings in the interface font, larger and bold.
wxFont HeadingFont()
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(12);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

wxFont LinkFont()
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(9);
    font.SetUnderlined(true);
    return font;
}
}

CAboutDlg::CAboutDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    // Black on white whatever the desktop theme: the texts inherit both.
    SetBackgroundColour(*wxWHITE);
    SetForegroundColour(*wxBLACK);
    CreateGUIControls();
    Bind(wxEVT_BUTTON, &CAboutDlg::OnOk, this, ID_WXBUTTON1);
    Bind(wxEVT_CLOSE_WINDOW, &CAboutDlg::OnClose, this);
    Bind(wxEVT_HYPERLINK, &CAboutDlg::OnLink, this);
    Bind(wxEVT_CHAR_HOOK, &CAboutDlg::OnCharHook, this);
    // OK has the focus, so Return presses it and opens no link.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            WxButton1->SetFocus();
    });
}

void CAboutDlg::CreateGUIControls()
{
    WxBoxSizer1 = new wxBoxSizer(wxVERTICAL);
    SetSizer(WxBoxSizer1);
    SetAutoLayout(true);

    auto text = [this](int id, const wxString& label, bool heading = false) {
        auto* control = new wxStaticText(this, id, label);
        if (heading)
            control->SetFont(HeadingFont());
        WxBoxSizer1->Add(control, 0, wxALL, 5);
        return control;
    };
    auto link = [this](int id, const wxString& label, const wxString& url) {
        auto* control = new wxHyperlinkCtrl(this, id, label, url, wxDefaultPosition, wxDefaultSize,
                                            wxNO_BORDER | wxHL_ALIGN_LEFT);
        control->SetFont(LinkFont());
        control->SetToolTip(_("Open In Browser ..."));
        WxBoxSizer1->Add(control, 0, wxALIGN_LEFT | wxALL, 5);
        return control;
    };

    WxStaticText1 = text(ID_WXSTATICTEXT1, _("About"), true);
    WxStaticText2 = text(ID_WXSTATICTEXT2,
                         _("Vornix - AVR is an Easy To Use GUI Software for Programming\n AVR "
                           "Microcontrollers. It can drive a USBasp Compatible Hardware."));
    WxStaticText3 = text(ID_WXSTATICTEXT3, _("Written By"), true);
    WxStaticText4 = text(ID_WXSTATICTEXT4, kAuthorName);
    WxStaticText5 = text(ID_WXSTATICTEXT5, kAuthorMail);
    WxStaticText6 = text(ID_WXSTATICTEXT6, _("Web"), true);
    WxStaticText7 = text(ID_WXSTATICTEXT7, _("For Latest Versions and Other Microcontroller "
                                             "Related Stuffs Please Visit."));
    WxHyperLinkCtrl1 = link(ID_WXHYPERLINKCTRL1, kMakerHomePage, kMakerHomePage);
    WxStaticText8 = text(ID_WXSTATICTEXT8, _("Hardware"), true);
    WxStaticText9 = text(ID_WXSTATICTEXT9,
                         _("USBasp is Easy to Build USB Programmer for AVR Microcontrollers."));
    WxHyperLinkCtrl2 = link(ID_WXHYPERLINKCTRL2, kUSBaspHomePage, kUSBaspHomePage);
    WxStaticText10 = text(ID_WXSTATICTEXT10, _("Support"), true);
    WxStaticText11 = text(ID_WXSTATICTEXT11, kSupportMail);
    WxBoxSizer1->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(350, -1),
                                      wxLI_HORIZONTAL),
                     0, wxALL, 5);
    WxStaticText12 = text(ID_WXSTATICTEXT12, wxString::Format(_("Vornix - AVR v%s"), VORNIX_VERSION));
    WxStaticText13 = text(ID_WXSTATICTEXT13, _("Copyright (C) 2026 Halvane. Free software."));
    WxButton1 = new wxButton(this, ID_WXBUTTON1, _("OK"), wxDefaultPosition, wxSize(87, 29));
    WxButton1->SetDefault();
    WxBoxSizer1->Add(WxButton1, 0, wxALL, 5);

    SetTitle(_("About Vornix AVR"));
    Layout();
    GetSizer()->Fit(this);
    Center();

    WxImage = new wxImageCtrl(this, ID_WXIMAGE, wxPoint(0, 0), wxSize(400, 64));
    WxBoxSizer1->Insert(0, WxImage, 0, wxEXPAND, 0);
    WxImage->SetImage("./Data/commctrl.dll");
    WxImage->SetBackgroundColour(*wxWHITE);
    WxImage->SetToolTip(_("Click To Log On ..."));
    WxImage->SetCursor(HandCursor());
    Layout();
    GetSizer()->Fit(this);
}

void CAboutDlg::OnOk(wxCommandEvent&) { EndModal(kOkCode); }

// The dialog lives on its caller's stack: closing ends the modal loop and
// leaves the destruction to the caller.
void CAboutDlg::OnClose(wxCloseEvent&)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// Escape is the close box.
void CAboutDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

void CAboutDlg::OnLink(wxHyperlinkEvent& event) { OpenInBrowser(event.GetURL()); }
