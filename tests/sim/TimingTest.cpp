// The modelled USB time of each transfer, and the statistics.
#include <cerrno>
#include <cmath>

#include "RawUsbasp.h"

namespace
{
double LastUs()
{
    return usbasp_sim::RequestLog().back().modelledUs;
}
}

TEST_F(SimTest, ModelledTimeFollowsPacketsAndDeviceWork)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    const double spiByteUs = 32 * 1e6 / 375000; // one memory byte at 375 kHz

    usb.In(9, 0, 0);
    EXPECT_NEAR(LastUs(), 2000 + 330, 0.01) << "no data still costs one packet";
    usb.Transmit(0x30, 0, 0, 0);
    EXPECT_NEAR(LastUs(), 2000 + 330, 0.01);
    usb.In(4, 0, 0, 2);
    EXPECT_NEAR(LastUs(), 2000 + 330, 0.01) << "work shorter than a packet is hidden";
    usb.In(4, 0, 0, 128);
    EXPECT_NEAR(LastUs(), 2000 + 16 * (8 * spiByteUs + 400), 0.01);
    usb.Out(8, {1});
    EXPECT_NEAR(LastUs(), 2000 + spiByteUs + 9600 + 400, 0.01);
    usb.In(9, 0, 0);
    usb.Out(6, Bytes(128, 0), 0, 0x0180);
    // The last packet also carries the page-write instruction and the
    // firmware's polling of the last byte until the chip has written it.
    const double pollUs = std::ceil(4500 / spiByteUs) * spiByteUs;
    EXPECT_NEAR(LastUs(), 2000 + 16 * (8 * spiByteUs + 400) + spiByteUs + pollUs, 0.01);
    // A last byte 0xFF cannot be polled: the firmware waits 15 ticks of 320 us.
    usb.In(9, 0, 0);
    usb.Out(6, Bytes(128, 0x80), 0, 0x0180);
    EXPECT_NEAR(LastUs(), 2000 + 16 * (8 * spiByteUs + 400) + spiByteUs + 4800, 0.01);

    // The clock chosen before CONNECT sets the pace.
    usb.In(10, 1, 0, 1);
    ASSERT_TRUE(usb.Enter());
    usb.Transmit(0x30, 0, 0, 0);
    EXPECT_NEAR(LastUs(), 2000 + 32 * 1e6 / 500 + 400, 0.01);
}

TEST_F(SimTest, StatisticsCountTransfersBytesAndTimePerRequest)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.In(7, 0, 0, 16);
    usb.Out(8, {1, 2, 3});
    const auto stats = usbasp_sim::GetStats();
    EXPECT_EQ(stats.total.transfers, 4u);
    EXPECT_EQ(stats.total.bytesIn, 1u + 16u);
    EXPECT_EQ(stats.total.bytesOut, 3u);
    ASSERT_EQ(stats.requests.count(7), 1u);
    EXPECT_EQ(stats.requests.at(7).bytesIn, 16u);
    double sum = 0;
    for (const auto& r : usbasp_sim::RequestLog())
        sum += r.modelledUs;
    EXPECT_NEAR(stats.total.modelledUs, sum, 0.01);

    const std::string json = usbasp_sim::StatsJson();
    for (const char* key : {"\"transfers\": 4", "\"bytes_in\": 17", "\"bytes_out\": 3", "\"modelled_us\"",
                            "\"requests\": {\"1\": {", "\"8\": {\"transfers\": 1"})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
}

// A request the firmware answers after the host's time-out fails with
// -ETIMEDOUT after that time; the firmware finishes its work all the same,
// and a request coming meanwhile waits until it is done, or fails as well
// when its own time-out passes first.
TEST_F(SimTest, HostStopsWaitingAtItsTimeout)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-target"));
    RawUsbasp usb;
    // 16 kHz: 32 refused tries of 32 cycles, 64 ms, answered in time.
    usb.In(10, 6, 0, 1);
    usb.In(1);
    EXPECT_EQ(usb.In(5, 0, 0, 1, 100), std::vector<uint8_t>{1});
    EXPECT_NEAR(LastUs(), 2000 + 64000 + 400, 0.01);

    // 4 kHz: 256 ms of work.
    usb.In(10, 4, 0, 1);
    usb.In(1);
    usb.In(5, 0, 0, 1, 100);
    EXPECT_EQ(usb.LastResult(), -ETIMEDOUT);
    EXPECT_NEAR(LastUs(), 100000, 0.01);
    usb.In(2, 0, 0, 0, 100);
    EXPECT_EQ(usb.LastResult(), -ETIMEDOUT) << "the firmware is still busy";
    EXPECT_NEAR(LastUs(), 100000, 0.01);
    // What is left of the 258.4 ms, less the test's own time since.
    EXPECT_EQ(usb.In(127, 0, 0, 4).size(), 4u);
    EXPECT_NEAR(LastUs(), 2330 + 58400, 20000);

    // The host's give-up does not undo what the chip was told.
    usbasp_sim::SetFaults("");
    usb.In(10, 1, 0, 1); // 500 Hz: one instruction takes 64 ms
    ASSERT_TRUE(usb.Enter());
    usb.In(3, 0x00C0, 0x4205, 4, 50);
    EXPECT_EQ(usb.LastResult(), -ETIMEDOUT);
    EXPECT_EQ(usbasp_sim::Eeprom()[5], 0x42);
}
