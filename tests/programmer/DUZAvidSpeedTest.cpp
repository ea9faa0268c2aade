// The driver's ISP clock request and its fewer-transfer addressing against
// the virtual USBasp.
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "programmer/DUZAvid.h"
#include "programmer/IspClock.h"
#include "programmer/USBaspRequests.h"
#include "usbasp_sim/Sim.h"

using namespace usbasp;
using Bytes = std::vector<uint8_t>;

namespace
{
class DUZAvidSpeedTest : public testing::Test
{
protected:
    void SetUp() override { usbasp_sim::Reset(); }

    void OpenAndPower()
    {
        ASSERT_TRUE(prog.Open());
        ASSERT_TRUE(prog.PowerOn());
        usbasp_sim::ClearRequestLog();
    }

    // Request numbers since the last ClearRequestLog.
    static std::vector<int> Requests()
    {
        std::vector<int> numbers;
        for (const auto& r : usbasp_sim::RequestLog())
            numbers.push_back(r.request);
        return numbers;
    }

    DUZAvid prog;
};

Bytes Pattern(size_t length)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8) + 1);
    return bytes;
}
}

TEST_F(DUZAvidSpeedTest, ClockRequestResults)
{
    // Closed: no traffic.
    EXPECT_EQ(prog.SetISPClock(9), DUZAvid::ClockResult::Failed);
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());

    ASSERT_TRUE(usbasp_sim::SetFaults("target-clock=1000000"));
    ASSERT_TRUE(prog.Open());
    EXPECT_EQ(prog.SetISPClock(12), DUZAvid::ClockResult::Set);
    EXPECT_FALSE(prog.PowerOn()) << "1.5 MHz is too fast for a 1 MHz chip";
    EXPECT_EQ(prog.SetISPClock(9), DUZAvid::ClockResult::Set);
    EXPECT_TRUE(prog.PowerOn()) << "187.5 kHz is not";

    // Firmware that answers the request otherwise than the standard one.
    for (const Bytes& answer : {Bytes{}, Bytes{1}})
    {
        usbasp_sim::SetCannedReply(kSetIspSck, answer);
        EXPECT_EQ(prog.SetISPClock(9), DUZAvid::ClockResult::Unsupported) << answer.size();
    }
    usbasp_sim::ClearCannedReplies();
    ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=0"));
    EXPECT_EQ(prog.SetISPClock(9), DUZAvid::ClockResult::Failed);
}

// With the standard firmware the address is set once per run of blocks that
// follow each other; every block still carries its address in the value word.
TEST_F(DUZAvidSpeedTest, AddressIsSetOncePerContiguousRun)
{
    usbasp_sim::SetFlash(0, Pattern(32768));
    OpenAndPower();
    Bytes back(32768, 0);
    ASSERT_TRUE(prog.ReadFlash(0, back.data(), 254));
    ASSERT_TRUE(prog.ReadFlash(254, back.data() + 254, 254));
    ASSERT_TRUE(prog.ReadFlash(508, back.data() + 508, 100));
    ASSERT_TRUE(prog.ReadFlash(1000, back.data() + 1000, 24)); // a gap before it
    const auto log = usbasp_sim::RequestLog();
    // The capabilities are asked only where the answer can spare an address.
    EXPECT_EQ(Requests(), (std::vector<int>{kSetLongAddress, kReadFlash, kGetCapabilities, kReadFlash, kReadFlash,
                                            kSetLongAddress, kReadFlash}));
    EXPECT_EQ(log[3].value, 254);
    EXPECT_EQ(log[6].value, 1000);
    const Bytes chip = usbasp_sim::Flash();
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 608, chip.begin()));
    EXPECT_TRUE(std::equal(back.begin() + 1000, back.begin() + 1024, chip.begin() + 1000));

    // EEPROM shares the programmer's address: going on from flash at 1024
    // needs a fresh address all the same, as does a block after PowerOn.
    usbasp_sim::ClearRequestLog();
    uint8_t eeprom[4];
    ASSERT_TRUE(prog.ReadEEPROM(1024, eeprom, 4));
    ASSERT_TRUE(prog.PowerOn());
    ASSERT_TRUE(prog.ReadEEPROM(1028, eeprom, 4));
    EXPECT_EQ(Requests(), (std::vector<int>{kReadEeprom, kConnect, kEnableProg, kSetLongAddress, kReadEeprom}));
}

TEST_F(DUZAvidSpeedTest, AddressIsSetAgainWhereTheFirmwareMayNotFollow)
{
    struct Case
    {
        const char* name;
        const char* chip;
        std::function<void()> setUp;
        uint32_t start; // two blocks of 128 bytes from here
        int addressRequests;
        bool faultStays; // the firmware's own, not one transfer's
    };
    const Case cases[] = {
        // Firmware without the capabilities request takes every address from the value word.
        {"older firmware", "ATmega328P", [] { usbasp_sim::SetCannedReply(kGetCapabilities, {}); }, 0, 2,
         true},
        // A short answer leaves the firmware's address short of where it was expected.
        {"short answer", "ATmega328P", [] { usbasp_sim::SetCannedReply(kReadFlash, Bytes(100, 0)); }, 0, 2, false},
        {"64 KiB boundary", "ATmega2560", [] {}, 0xFF80, 2, false},
        {"128 KiB boundary", "ATmega2560", [] {}, 0x1FF80, 2, false},
        {"inside a segment", "ATmega2560", [] {}, 0x1FE80, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        const Bytes pattern = Pattern(256);
        usbasp_sim::SetFlash(c.start, pattern);
        OpenAndPower();
        c.setUp();
        uint8_t block[128];
        prog.ReadFlash(c.start, block, 128);
        usbasp_sim::ClearCannedReplies();
        if (c.faultStays)
            c.setUp();
        ASSERT_TRUE(prog.ReadFlash(c.start + 128, block, 128));
        EXPECT_EQ(Bytes(block, block + 128), Bytes(pattern.begin() + 128, pattern.end()));
        const auto requests = Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), kSetLongAddress), c.addressRequests);
        prog.Close();
    }
}

// Pages written one after another with the address set once per segment
// land where they belong, across the 64 KiB and 128 KiB boundaries.
TEST_F(DUZAvidSpeedTest, PagesAcrossSegmentBoundariesLandInPlace)
{
    ASSERT_TRUE(usbasp_sim::SetChip("ATmega2560"));
    OpenAndPower();
    const Bytes pages = Pattern(1024);
    for (uint32_t start : {0xFE00u, 0x1FE00u})
        for (uint32_t offset = 0; offset < pages.size(); offset += 256)
            ASSERT_TRUE(prog.WriteFlash(start + offset, pages.data() + offset, 256, 256, 1));
    const auto requests = Requests();
    // One per run, one at each segment start.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), kSetLongAddress), 4);
    const Bytes chip = usbasp_sim::Flash();
    EXPECT_TRUE(std::equal(pages.begin(), pages.end(), chip.begin() + 0xFE00));
    EXPECT_TRUE(std::equal(pages.begin(), pages.end(), chip.begin() + 0x1FE00));
}

// Block time-outs allow for slow ISP clocks: 20 ms per byte, or twice the
// time of a byte's instruction when that is longer.
TEST_F(DUZAvidSpeedTest, BlockTimeoutsFollowTheIspClock)
{
    const struct
    {
        int option;
        int timeout;
    } cases[] = {{12, 200}, {7, 200}, {2, 640}, {1, 1280}};
    ASSERT_TRUE(prog.Open());
    for (const auto& c : cases)
    {
        ASSERT_EQ(prog.SetISPClock(c.option), DUZAvid::ClockResult::Set);
        usbasp_sim::ClearRequestLog();
        uint8_t buffer[10];
        prog.ReadEEPROM(0, buffer, 10);
        EXPECT_EQ(usbasp_sim::RequestLog().back().timeout, c.timeout) << c.option;
    }
}

// A programmer that takes no write request longer than 254 bytes stalls
// one part way, with pages written and the next one half in the chip's page
// buffer. The block is written again in short requests and lands whole, and
// later blocks go short at once.
TEST_F(DUZAvidSpeedTest, RefusedLongWriteFallsBackToShortWrites)
{
    const struct
    {
        const char* chip;
        int page;
        int shortLength;
    } cases[] = {{"ATmega328P", 128, 128}, {"ATmega8", 64, 192}, {"ATmega2560", 256, 128}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chip);
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        ASSERT_TRUE(usbasp_sim::SetFaults("no-long-writes"));
        DUZAvid driver;
        ASSERT_TRUE(driver.Open());
        ASSERT_TRUE(driver.PowerOn());
        usbasp_sim::ClearRequestLog();
        const Bytes data = Pattern(8192);

        ASSERT_TRUE(driver.WriteFlash(0, data.data(), 4096, c.page, 1));
        EXPECT_TRUE(driver.ShortWrites());
        ASSERT_TRUE(driver.WriteFlash(4096, data.data() + 4096, 4096, c.page, 1));

        const Bytes chip = usbasp_sim::Flash();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.begin()));
        int refused = 0;
        size_t written = 0;
        for (const auto& r : usbasp_sim::RequestLog())
        {
            if (r.request != kWriteFlash)
                continue;
            if (r.length > 254)
                ++refused;
            else
            {
                EXPECT_LE(r.length, c.shortLength);
                written += r.result > 0 ? r.result : 0;
            }
        }
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(written, data.size());
    }

    // A refused block that continues a page cannot be written again.
    usbasp_sim::Reset();
    ASSERT_TRUE(usbasp_sim::SetFaults("no-long-writes"));
    OpenAndPower();
    const Bytes data = Pattern(512);
    EXPECT_FALSE(prog.WriteFlash(0x80, data.data(), 512, 128, 0));

    // An unplugged programmer refuses nothing.
    DUZAvid other;
    usbasp_sim::Reset();
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.PowerOn());
    ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=0"));
    EXPECT_FALSE(other.WriteFlash(0, data.data(), 512, 128, 1));
    EXPECT_FALSE(other.ShortWrites());
}

// Programming enable with no chip there costs the firmware's 32 tries: 128
// ms and more at 8 kHz and below. The driver waits for the answer instead of
// giving up and taking the programmer for lost, and the firmware is free
// for the next request.
TEST_F(DUZAvidSpeedTest, ProgrammingEnableWaitsForTheFirmwaresTriesAtSlowClocks)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-target"));
    ASSERT_TRUE(prog.Open());
    for (int option : {6, 5, 1})
    {
        SCOPED_TRACE(option);
        ASSERT_EQ(prog.SetISPClock(option), DUZAvid::ClockResult::Set);
        EXPECT_FALSE(prog.PowerOn());
        EXPECT_EQ(prog.LastResult(), 1) << "the firmware's answer arrived";
        EXPECT_TRUE(prog.PowerOff());
    }
}
