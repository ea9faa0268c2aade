// A tool left polling the virtual USBasp for hours: the simulator's own
// records must not grow with the session.
#include "RawUsbasp.h"

TEST_F(SimTest, TheRequestLogKeepsTheNewestTransfersOfALongSession)
{
    RawUsbasp usb;
    // More transfers than the log keeps; each names its turn in wValue.
    constexpr int kTransfers = (1 << 14) + 1000;
    for (int i = 0; i < kTransfers; ++i)
        usb.In(10, i & 0x7FFF, 0, 1);
    const std::vector<usbasp_sim::Request> log = usbasp_sim::RequestLog();
    EXPECT_LE(log.size(), size_t(1) << 14);
    EXPECT_GE(log.size(), size_t(1) << 13);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().value, (kTransfers - 1) & 0x7FFF);
    EXPECT_EQ(usbasp_sim::GetStats().total.transfers, static_cast<uint64_t>(kTransfers));
}
