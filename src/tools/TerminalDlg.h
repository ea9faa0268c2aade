#pragma once

#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/timer.h>

#include "programmer/DUZAvid.h"
#include "tools/UartReceiver.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxTextCtrl;

// Serial terminal over the programmer's UART bridge: sends the typed text,
// shows what the target sends back, polled every 10 ms. Has its own
// connection to the programmer, opened here and closed by the destructor.
class TerminalDlg : public wxDialog
{
public:
    TerminalDlg(wxWindow* parent, wxWindowID id = -1, const wxString& title = _("Caption"),
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                             wxRESIZE_BORDER);
    ~TerminalDlg() override;

    // The received area keeps this many characters, the newest.
    static constexpr long kReceivedLimit = 1L << 20;

    wxComboBox* WxComboDataTx = nullptr;
    wxChoice* WxChoiceLineEnd = nullptr;
    wxButton* WxButtonSend = nullptr;
    wxTextCtrl* WxMemoDataRx = nullptr;
    wxHyperlinkCtrl* WxHyperLinkCtrl1 = nullptr;
    wxChoice* WxChoiceBaud = nullptr;
    wxButton* WxButtonClear = nullptr;
    wxTimer* WxTimer1 = nullptr;

    enum
    {
        ID_WXCOMBODATATX = 1003,
        ID_WXBUTTONSEND = 1004,
        ID_WXMEMODATARX = 1005,
        ID_WXCHOICEBAUD = 1007,
        ID_WXHYPERLINKCTRL1 = 1008,
        ID_WXTIMER1 = 1009,
        ID_WXCHOICELINEEND = 1010,
        ID_WXBUTTONCLEAR = 1011,
    };

private:
    void CreateGUIControls();
    void StartBridge();
    void AppendReceived(const wxString& text);
    void ShowError(const wxString& message);

    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnBaudSelected(wxCommandEvent& event);
    void OnLinkClicked(wxHyperlinkEvent& event);
    void OnSend(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);

    DUZAvid m_Prog;
    UartReceiver m_Receiver{m_Prog};
    bool m_bLost = false; // the programmer stopped answering

    wxDECLARE_EVENT_TABLE();
};
