// The modelled USB time of each transfer, and the statistics.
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
