#include "tools/TerminalDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "misc/WebAddresses.h"
#include "settings/Settings.h"
#include "tools/GrowToFit.h"
#include "tools/ToolTexts.h"
#include "tools/UartText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(TerminalDlg, wxDialog)
    EVT_CLOSE(TerminalDlg::OnClose)
    EVT_TIMER(ID_WXTIMER1, TerminalDlg::OnTimer)
    EVT_CHOICE(ID_WXCHOICEBAUD, TerminalDlg::OnBaudSelected)
    EVT_HYPERLINK(ID_WXHYPERLINKCTRL1, TerminalDlg::OnLinkClicked)
    EVT_BUTTON(ID_WXBUTTONSEND, TerminalDlg::OnSend)
    EVT_TEXT_ENTER(ID_WXCOMBODATATX, TerminalDlg::OnSend)
    EVT_BUTTON(ID_WXBUTTONCLEAR, TerminalDlg::OnClear)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
constexpr int kPollMs = 10;
}

TerminalDlg::TerminalDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    CreateGUIControls();
    // Escape closes the window like its close box.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });
    StartBridge();
}

TerminalDlg::~TerminalDlg()
{
    // The timer is not a child window: it would outlive the dialog and
    // deliver its ticks to a deleted owner.
    delete WxTimer1;
    m_Prog.Close();
}

void TerminalDlg::CreateGUIControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
    WxComboDataTx = new wxComboBox(this, ID_WXCOMBODATATX, "", wxDefaultPosition, wxSize(145, 21), 0, nullptr,
                                   wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    GrowToFit(WxComboDataTx);
    sendRow->Add(WxComboDataTx, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    const wxString endings[] = {"No line end", "CR", "LF", "CR+LF"};
    WxChoiceLineEnd = new wxChoice(this, ID_WXCHOICELINEEND, wxDefaultPosition, wxDefaultSize,
                                   WXSIZEOF(endings), endings);
    WxChoiceLineEnd->SetSelection(0);
    WxChoiceLineEnd->SetToolTip("Sent after the text");
    sendRow->Add(WxChoiceLineEnd, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    WxButtonSend = new wxButton(this, ID_WXBUTTONSEND, "Send Data", wxDefaultPosition, wxSize(75, 25));
    GrowToFit(WxButtonSend);
    sendRow->Add(WxButtonSend, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(sendRow, 0, wxEXPAND);

    WxMemoDataRx = new wxTextCtrl(this, ID_WXMEMODATARX, "", wxDefaultPosition, wxSize(640, 480),
                                  wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
    WxMemoDataRx->SetToolTip("Data Received from USART");
    // Black on white together, so a dark theme cannot leave black on black.
    WxMemoDataRx->SetForegroundColour(*wxBLACK);
    WxMemoDataRx->SetBackgroundColour(*wxWHITE);
    WxMemoDataRx->SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE).Bold()));
    top->Add(WxMemoDataRx, 1, wxALL | wxEXPAND, 5);

    auto* linkRow = new wxBoxSizer(wxHORIZONTAL);
    WxHyperLinkCtrl1 = new wxHyperlinkCtrl(this, ID_WXHYPERLINKCTRL1, kMakerHomePage, kMakerHomePage,
                                           wxDefaultPosition, wxSize(320, 17), wxHL_ALIGN_LEFT | wxNO_BORDER);
    WxHyperLinkCtrl1->SetToolTip("Free Microcontroller, Robotics, Electronics Tutorials and Projects !!!");
    WxHyperLinkCtrl1->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Underlined());
    GrowToFit(WxHyperLinkCtrl1);
    linkRow->Add(WxHyperLinkCtrl1, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    linkRow->AddStretchSpacer();
    const wxString bauds[] = {"9600 Baud", "19200 Baud", "57600 Baud"};
    WxChoiceBaud = new wxChoice(this, ID_WXCHOICEBAUD, wxDefaultPosition, wxSize(145, 21), WXSIZEOF(bauds), bauds);
    GrowToFit(WxChoiceBaud);
    linkRow->Add(WxChoiceBaud, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    WxButtonClear = new wxButton(this, ID_WXBUTTONCLEAR, "Clear");
    WxButtonClear->SetToolTip("Empties the received text");
    linkRow->Add(WxButtonClear, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(linkRow, 0, wxEXPAND);

    WxTimer1 = new wxTimer(this, ID_WXTIMER1);

    SetTitle("Halvane Serial Terminal !");
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    CentreOnScreen();
    WxMemoDataRx->SetFocus();
    WxMemoDataRx->SetInsertionPointEnd();
}

void TerminalDlg::ShowError(const wxString& message)
{
    // While the dialog is being built its own window is not on the screen yet.
    wxMessageBox(message, _("Error !"), wxOK | wxICON_ERROR | wxCENTRE, IsShown() ? this : GetParent());
}

void TerminalDlg::StartBridge()
{
    WxChoiceBaud->SetSelection(0);
    m_Prog.SetPort(g_Settings.strProgrammerPort);
    if (!m_Prog.Open())
    {
        ShowError(NoUSBaspMessage());
        return;
    }
    if (!m_Prog.UARTStart())
    {
        ShowError("Cannot Start USART Communication!");
        return;
    }
    WxTimer1->Start(kPollMs);
}

void TerminalDlg::OnClose(wxCloseEvent&)
{
    WxTimer1->Stop();
    if (m_bLost)
    {
        // The lost programmer has had its one message already.
        wxLogNull quiet;
        m_Prog.UARTStop();
    }
    else
        m_Prog.UARTStop();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void TerminalDlg::OnTimer(wxTimerEvent&)
{
    // A tick already on its way when polling stopped.
    if (!WxTimer1->IsRunning())
        return;
    UartPoll poll;
    {
        // A lost programmer is reported once, below; the driver's records
        // would add one box for every tick.
        wxLogNull quiet;
        poll = m_Receiver.Poll();
    }
    switch (poll.outcome)
    {
    case UartPoll::Idle:
        break;
    case UartPoll::ReadFailed:
        // Skipped for this tick; a programmer that is gone fails the next
        // count as lost.
        break;
    case UartPoll::Received:
        AppendReceived(poll.text);
        break;
    case UartPoll::Unsupported:
        WxTimer1->Stop();
        ShowError(UartUnsupportedMessage());
        break;
    case UartPoll::Lost:
        WxTimer1->Stop();
        m_bLost = true;
        ShowError(UartLostMessage());
        Close();
        break;
    }
}

void TerminalDlg::AppendReceived(const wxString& text)
{
    if (text.empty())
        return;
    WxMemoDataRx->AppendText(text);
    const long excess = WxMemoDataRx->GetLastPosition() - kReceivedLimit;
    if (excess > 0)
    {
        WxMemoDataRx->Remove(0, excess);
        WxMemoDataRx->SetInsertionPointEnd();
    }
}

void TerminalDlg::OnBaudSelected(wxCommandEvent&)
{
    if (WxChoiceBaud->GetSelection() == 0)
        return;
    wxMessageBox(_("This Baud rate is NOT supported in current version"), "Message", wxOK | wxCENTRE, this);
    WxChoiceBaud->SetSelection(0);
}

void TerminalDlg::OnLinkClicked(wxHyperlinkEvent&)
{
    // Not skipped: the control's own address is never opened.
    wxBusyCursor busy;
    wxLaunchDefaultBrowser(kMakerHomePage);
}

void TerminalDlg::OnSend(wxCommandEvent&)
{
    const wxString text = WxComboDataTx->GetValue();
    const std::string bytes = ToSevenBitAscii(text) +
                              LineEndingBytes(static_cast<LineEnding>(WxChoiceLineEnd->GetSelection()));
    if (!m_Prog.UARTSend(bytes.c_str()))
    {
        ShowError("Cannot send data over USART channel !");
        return;
    }
    // The text stays in the box for the next send; the list is left as it is.
}

void TerminalDlg::OnClear(wxCommandEvent&)
{
    WxMemoDataRx->Clear();
}
