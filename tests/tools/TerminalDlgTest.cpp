// The serial terminal against the virtual USBasp, its timer driven by the
// test, its message boxes answered by a recorder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "support/BoxRecorder.h"
#include "support/DialogClose.h"
#include "support/ButtonClick.h"
#include "support/LogCapture.h"
#include "tools/TerminalDlg.h"
#include "tools/ToolTexts.h"
#include "usbasp_sim/Sim.h"

namespace
{
using testenv::ClickButton;

const char kErrorCaption[] = "Error !";

class TerminalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        usbasp_sim::SetUartGreeting("");
    }
    void TearDown() override { delete dlg; }

    void Open()
    {
        dlg = new TerminalDlg(nullptr);
        dlg->Show();
    }
    // One tick of the 10 ms timer.
    void Tick()
    {
        wxTimerEvent event(*dlg->WxTimer1);
        dlg->ProcessWindowEvent(event);
    }
    void Send(const wxString& text, int lineEnd = 0)
    {
        dlg->WxComboDataTx->SetValue(text);
        dlg->WxChoiceLineEnd->SetSelection(lineEnd);
        ClickButton(dlg->WxButtonSend);
    }
    void SelectBaud(int index)
    {
        dlg->WxChoiceBaud->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, TerminalDlg::ID_WXCHOICEBAUD);
        event.SetInt(index);
        event.SetEventObject(dlg->WxChoiceBaud);
        dlg->WxChoiceBaud->ProcessWindowEvent(event);
    }
    wxString Received() const { return dlg->WxMemoDataRx->GetValue(); }

    BoxRecorder recorder;
    TerminalDlg* dlg = nullptr;
};
}

TEST_F(TerminalTest, GreetingAndEchoOfASentText)
{
    usbasp_sim::SetUartGreeting("Virtual target ready\n");
    Open();
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(dlg->GetTitle(), "Halvane Serial Terminal !");
    EXPECT_EQ(dlg->WxChoiceBaud->GetStringSelection(), "9600 Baud");
    ASSERT_TRUE(dlg->WxTimer1->IsRunning());
    EXPECT_EQ(dlg->WxTimer1->GetInterval(), 10);

    Tick();
    EXPECT_EQ(Received(), "Virtual target ready\n");

    // The accented letter goes out as '_'; the line end is the user's choice.
    Send(wxString::FromUTF8("h\xC3\xA9llo"), 3);
    EXPECT_EQ(usbasp_sim::UartReceived(), "h_llo\r\n");
    Send("abc", 2);
    Send("abc", 0);
    EXPECT_EQ(usbasp_sim::UartReceived(), "h_llo\r\nabc\nabc");
    Tick();
    EXPECT_EQ(Received(), "Virtual target ready\nh_llo\r\nabc\nabc");

    // The text stays for the next send and is not added to the list.
    EXPECT_EQ(dlg->WxComboDataTx->GetValue(), "abc");
    EXPECT_EQ(dlg->WxComboDataTx->GetCount(), 0u);

    // An empty text is still sent: a request with no data.
    usbasp_sim::ClearRequestLog();
    Send("");
    const auto log = usbasp_sim::RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, 0x42);
    EXPECT_EQ(log[0].length, 0);

    ClickButton(dlg->WxButtonClear);
    EXPECT_EQ(Received(), "");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(TerminalTest, ManyBytesAndSplitCharactersArriveWhole)
{
    Open();
    std::string sent;
    for (int i = 0; i < 300; ++i)
        sent += static_cast<char>('0' + i % 75);
    usbasp_sim::UartInject(sent);
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(Received(), wxString(sent));

    dlg->WxMemoDataRx->Clear();
    usbasp_sim::UartInject("\xC3");
    Tick();
    EXPECT_EQ(Received(), "") << "half a character waits";
    usbasp_sim::UartInject(std::string("\xA9\0!", 3));
    Tick();
    EXPECT_EQ(Received(), wxString::FromUTF8("\xC3\xA9!"));
}

TEST_F(TerminalTest, ReceivedAreaKeepsTheLastMebibyte)
{
    Open();
    dlg->WxMemoDataRx->AppendText(wxString('a', TerminalDlg::kReceivedLimit - 4));
    usbasp_sim::UartInject("0123456789");
    Tick();
    const wxString text = Received();
    EXPECT_EQ(static_cast<long>(text.length()), TerminalDlg::kReceivedLimit);
    EXPECT_TRUE(text.EndsWith("aaaa0123456789"));
}

TEST_F(TerminalTest, OnlyFirstBaudRateIsOffered)
{
    Open();
    SelectBaud(2);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "This Baud rate is NOT supported in current version");
    EXPECT_EQ(recorder.boxes[0].caption, "Message");
    EXPECT_EQ(dlg->WxChoiceBaud->GetSelection(), 0);
    SelectBaud(0);
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

TEST_F(TerminalTest, UnplugEndsPollingWithOneMessage)
{
    Open();
    usbasp_sim::UartInject("before");
    Tick();
    usbasp_sim::SetFaults("unplug-after=0");
    LogCapture log; // the driver's records would be more boxes
    Tick();
    EXPECT_TRUE(log.records.empty()) << log.records.front().text;
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, UartLostMessage().utf8_string());
    EXPECT_EQ(recorder.boxes[0].caption, kErrorCaption);
    EXPECT_TRUE(recorder.boxes[0].style & wxICON_ERROR);
    EXPECT_FALSE(dlg->WxTimer1->IsRunning());
    EXPECT_FALSE(dlg->IsShown()) << "the terminal closes as its close box does";
    Tick();
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

TEST_F(TerminalTest, FirmwareWithoutExtensionsIsToldNotShownAsSilence)
{
    usbasp_sim::SetFaults("no-extensions");
    Open();
    EXPECT_TRUE(recorder.boxes.empty()) << "starting the bridge is a request without an answer";
    Tick();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, UartUnsupportedMessage().utf8_string());
    EXPECT_FALSE(dlg->WxTimer1->IsRunning());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(Received(), "");
}

TEST_F(TerminalTest, NoProgrammerOrNoBridgeLeavesAnIdleTerminal)
{
    const struct
    {
        const char* faults;
        wxString message;
    } cases[] = {
        {"no-device", NoUSBaspMessage()},
        // The search uses standard requests only, so the bridge's start is the first to fail.
        {"unplug-after=0", "Cannot Start USART Communication!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.faults);
        recorder.boxes.clear();
        usbasp_sim::SetFaults(c.faults);
        Open();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].message, c.message.utf8_string());
        EXPECT_EQ(recorder.boxes[0].caption, kErrorCaption);
        EXPECT_FALSE(dlg->WxTimer1->IsRunning());

        Send("x");
        ASSERT_EQ(recorder.boxes.size(), 2u);
        EXPECT_EQ(recorder.boxes[1].message, "Cannot send data over USART channel !");
        delete dlg;
        dlg = nullptr;
    }
    EXPECT_EQ(NoUSBaspMessage().rfind("Cannot Find USBasp Attached to USB Port. Please connect and retry!\n\n", 0), 0u);
}

// The close box and Escape alike.
TEST_F(TerminalTest, CloseBoxEndsTheModalLoopAndStopsTheBridge)
{
    for (bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        dlg = new TerminalDlg(nullptr);
        EXPECT_TRUE(usbasp_sim::UartRunning());
        CloseWhenShown(dlg, escape);
        EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(usbasp_sim::UartRunning());
        EXPECT_FALSE(dlg->WxTimer1->IsRunning());
        delete dlg;
        dlg = nullptr;
        EXPECT_EQ(usbasp_sim::OpenHandles(), 0) << "the destructor closes the connection";
    }
}
