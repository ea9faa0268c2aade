// Polling the UART bridge of the virtual USBasp.
#include <gtest/gtest.h>

#include <string>

#include "programmer/DUZAvid.h"
#include "tools/UartReceiver.h"
#include "usbasp_sim/Sim.h"

namespace
{
class UartReceiverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        usbasp_sim::SetUartGreeting("");
        ASSERT_TRUE(prog.Open());
        ASSERT_TRUE(prog.UARTStart());
    }

    DUZAvid prog;
    UartReceiver receiver{prog};
};
}

TEST_F(UartReceiverTest, EveryInjectedByteArrivesInOrder)
{
    std::string sent;
    for (int i = 0; i < 300; ++i)
        sent += static_cast<char>('!' + i % 90);
    usbasp_sim::UartInject(sent);

    wxString text;
    int polls = 0;
    for (UartPoll poll = receiver.Poll(); poll.outcome == UartPoll::Received; poll = receiver.Poll())
    {
        text += poll.text;
        ++polls;
    }
    EXPECT_EQ(text, sent);
    EXPECT_EQ(polls, 3) << "the firmware hands out at most 127 bytes a time";
    EXPECT_EQ(receiver.Poll().outcome, UartPoll::Idle);
}

TEST_F(UartReceiverTest, OnlyTheBytesReceivedAreShown)
{
    // The firmware says 5 are waiting but hands out 2.
    usbasp_sim::SetCannedReply(0x43, {5});
    usbasp_sim::SetCannedReply(0x44, {'o', 'k'});
    const UartPoll poll = receiver.Poll();
    EXPECT_EQ(poll.outcome, UartPoll::Received);
    EXPECT_EQ(poll.text, "ok");
}

TEST_F(UartReceiverTest, MissingExtensionAndLostProgrammerAreTold)
{
    usbasp_sim::SetFaults("no-extensions");
    EXPECT_EQ(receiver.Poll().outcome, UartPoll::Unsupported);

    usbasp_sim::SetFaults("");
    usbasp_sim::UartInject("x");
    // The read fails after the count was given: told apart from a lost count.
    usbasp_sim::SetFaults("unplug-after=1");
    EXPECT_EQ(receiver.Poll().outcome, UartPoll::ReadFailed);
    EXPECT_EQ(receiver.Poll().outcome, UartPoll::Lost);
}
