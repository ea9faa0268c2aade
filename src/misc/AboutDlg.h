#pragma once

#include <wx/dialog.h>

class wxBoxSizer;
class wxButton;
class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxStaticText;
class wxImageCtrl;

// The About box: name and version, a short description, credits, the
// maker's web site, the USBasp project page and the About picture on top.
// It keeps its parent (the main window) and is not kept on top, so a
// browser opened from its links comes to the front.
class CAboutDlg : public wxDialog
{
public:
    CAboutDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Title",
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);

    // The return code of the OK button.
    static constexpr int kOkCode = 4;

    wxBoxSizer* WxBoxSizer1;
    wxStaticText* WxStaticText1;
    wxStaticText* WxStaticText2;
    wxStaticText* WxStaticText3;
    wxStaticText* WxStaticText4;
    wxStaticText* WxStaticText5;
    wxStaticText* WxStaticText6;
    wxStaticText* WxStaticText7;
    wxHyperlinkCtrl* WxHyperLinkCtrl1;
    wxStaticText* WxStaticText8;
    wxStaticText* WxStaticText9;
    wxHyperlinkCtrl* WxHyperLinkCtrl2;
    wxStaticText* WxStaticText10;
    wxStaticText* WxStaticText11;
    wxStaticText* WxStaticText12;
    wxStaticText* WxStaticText13;
    wxButton* WxButton1;
    wxImageCtrl* WxImage;

private:
    void CreateGUIControls();
    void OnOk(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnLink(wxHyperlinkEvent& event);
    void OnCharHook(wxKeyEvent& event);
};
