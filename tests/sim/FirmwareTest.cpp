// Request semantics of the virtual programmer's firmware.
#include <cerrno>
#include <cmath>

#include "RawUsbasp.h"

using usbasp_sim::Flash;

namespace
{
constexpr int kFirst = 1;
constexpr int kLast = 2;

int PageIndex(int pageSize, int flags)
{
    return (pageSize & 0xFF) | (((flags & 0x0F) | ((pageSize & 0xF00) >> 4)) << 8);
}

std::vector<uint8_t> FlashAt(uint32_t address, size_t n)
{
    const auto f = Flash();
    return std::vector<uint8_t>(f.begin() + address, f.begin() + address + n);
}
}

TEST_F(SimTest, AddressComesFromTheValueWordUntilALongAddressIsSet)
{
    usbasp_sim::SetFlash(0x100, Bytes(16, 0x10));
    usbasp_sim::SetFlash(0x10000 - 4, Bytes(8, 0xA0)); // crosses 64 KiB only on big parts
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    EXPECT_EQ(usb.In(4, 0x100, 0, 4), Bytes(4, 0x10));
    // The address carries over to the next request when the value is ignored.
    usb.In(9, 0x104, 0);
    EXPECT_EQ(usb.In(4, 0x7777, 0, 4), Bytes(4, 0x14));
    EXPECT_EQ(usb.In(4, 0x7777, 0, 4), Bytes(4, 0x18));
    // CONNECT goes back to short addresses.
    usb.In(1);
    ASSERT_TRUE(usb.Enter());
    EXPECT_EQ(usb.In(4, 0x10C, 0, 4), Bytes(4, 0x1C));
}

TEST_F(SimTest, LongAddressReachesFlashAbove128KiB)
{
    usbasp_sim::SetChip("ATmega2560");
    usbasp_sim::SetFlash(0x0FFF0, {0x01, 0x02, 0x03, 0x04});
    usbasp_sim::SetFlash(0x1FFFE, {0x11, 0x12, 0x13, 0x14});
    usbasp_sim::SetFlash(0x3FFFC, {0x21, 0x22, 0x23, 0x24});
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    for (auto [address, expected] : {std::pair<uint32_t, std::vector<uint8_t>>{0x0FFF0, {1, 2, 3, 4}},
                                     {0x1FFFE, {0x11, 0x12, 0x13, 0x14}},
                                     {0x3FFFC, {0x21, 0x22, 0x23, 0x24}}})
    {
        usb.In(9, address & 0xFFFF, address >> 16);
        EXPECT_EQ(usb.In(4, 0, 0, 4), expected) << std::hex << address;
    }
    // A page written above 128 KiB lands there, not 128 KiB lower.
    usb.In(9, 0x0000, 0x0003);
    ASSERT_EQ(usb.Out(6, Bytes(256, 1), 0, PageIndex(256, kFirst)), 256);
    EXPECT_EQ(FlashAt(0x30000, 256), Bytes(256, 1));
    EXPECT_EQ(FlashAt(0x10000, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST_F(SimTest, ReadsAnswerTheLowByteOfTheLength)
{
    usbasp_sim::SetEeprom(0, Bytes(300, 0));
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    EXPECT_EQ(usb.In(7, 0, 0, 254), Bytes(254, 0));
    EXPECT_EQ(usb.In(7, 0, 0, 256).size(), 0u);
    EXPECT_EQ(usb.In(7, 0, 0, 260), Bytes(4, 0));
    // A low byte of 255 is the USB driver's "no message": nothing answers the
    // data stage and the host gives up at its time-out; the next read is
    // answered again.
    for (int request : {4, 7})
        for (int length : {255, 511})
        {
            usb.In(request, 0, 0, length, 300);
            EXPECT_EQ(usb.LastResult(), -ETIMEDOUT) << request << " " << length;
            EXPECT_NEAR(usbasp_sim::RequestLog().back().modelledUs, 300000, 0.01);
        }
    EXPECT_EQ(usb.In(7, 0, 0, 8), Bytes(8, 0));
}

TEST_F(SimTest, PageIsCommittedWhenItsLastByteArrives)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.In(9, 0x80, 0);
    // A 128-byte page in two blocks: nothing is written after the first.
    ASSERT_EQ(usb.Out(6, Bytes(64, 0), 0, PageIndex(128, kFirst)), 64);
    EXPECT_EQ(FlashAt(0x80, 4), std::vector<uint8_t>(4, 0xFF));
    ASSERT_EQ(usb.Out(6, Bytes(64, 64), 0, PageIndex(128, 0)), 64);
    EXPECT_EQ(FlashAt(0x80, 128), Bytes(128, 0));

    // A block running over the page end commits and starts the next page.
    usb.In(9, 0x100, 0);
    ASSERT_EQ(usb.Out(6, Bytes(160, 1), 0, PageIndex(128, kFirst)), 160);
    EXPECT_EQ(FlashAt(0x100, 128), Bytes(128, 1));
    EXPECT_EQ(FlashAt(0x180, 32), std::vector<uint8_t>(32, 0xFF));
    // LAST commits the open page at its last byte.
    ASSERT_EQ(usb.Out(6, Bytes(8, 0xC0), 0, PageIndex(128, kLast)), 8);
    std::vector<uint8_t> expected = Bytes(32, 129);
    const auto tail = Bytes(8, 0xC0);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(FlashAt(0x180, 40), expected);
}

TEST_F(SimTest, PageCounterTakesOnlyTheLowByteOfAPageSize)
{
    // Page size 0x180 starts the one-byte counter at 0x80: every 128 bytes
    // are written as a page, as the firmware does.
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.In(9, 0, 0);
    ASSERT_EQ(usb.Out(6, Bytes(0x180, 0), 0, PageIndex(0x180, kFirst)), 0x180);
    EXPECT_EQ(FlashAt(0, 0x180), Bytes(0x180, 0));
}

TEST_F(SimTest, PageSizeZeroLoadsBytesWithoutCommittingOnPagedParts)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.In(9, 0x40, 0);
    ASSERT_EQ(usb.Out(6, {0x12, 0x34}, 0, PageIndex(0, 0)), 2);
    EXPECT_EQ(FlashAt(0x40, 2), std::vector<uint8_t>(2, 0xFF));
    // The bytes wait in the page buffer for the next commit of that page.
    EXPECT_EQ(usb.Transmit(0x4C, 0x00, 0x20, 0x00), 0x20);
    EXPECT_EQ(FlashAt(0x40, 2), (std::vector<uint8_t>{0x12, 0x34}));
}

TEST_F(SimTest, EepromIsWrittenByteByByte)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    ASSERT_EQ(usb.Out(8, {0xAA, 0x55, 0x00}, 0x3FE), 3);
    const auto e = usbasp_sim::Eeprom();
    EXPECT_EQ(e[0x3FE], 0xAA);
    EXPECT_EQ(e[0x3FF], 0x55);
    EXPECT_EQ(e[0x000], 0x00) << "addresses wrap at the end of the EEPROM";
}

TEST_F(SimTest, StandardRequestsAnswerAsTheFirmwareDoes)
{
    RawUsbasp usb;
    EXPECT_EQ(usb.In(127, 0, 0, 4), std::vector<uint8_t>(4, 0)) << "no TPI";
    EXPECT_EQ(usb.In(10, 12, 0, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(usb.In(2).size(), 0u);
    EXPECT_EQ(usb.LastResult(), 0);
    // Write requests sent in the wrong direction carry no data to write.
    ASSERT_TRUE(usb.Enter());
    EXPECT_TRUE(usb.In(6, 0, 0x0180, 8).empty());
    EXPECT_TRUE(usb.In(8, 0, 0, 8).empty());
    EXPECT_TRUE(usb.In(0x42, 0, 0, 8).empty());
    EXPECT_EQ(usbasp_sim::Eeprom()[0], 0xFF);
    EXPECT_EQ(usbasp_sim::UartReceived(), "");
    for (int unknown : {0, 11, 0x45, 0x48, 126, 200})
    {
        EXPECT_EQ(usb.In(unknown, 0, 0, 8).size(), 0u) << unknown;
        EXPECT_EQ(usb.LastResult(), 0) << unknown;
    }
}

TEST_F(SimTest, DescriptorsNameTheStandardProgrammer)
{
    usb_init();
    usb_find_busses();
    usb_find_devices();
    struct usb_device* dev = usb_get_busses()->devices;
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->next, nullptr);
    EXPECT_EQ(dev->descriptor.idVendor, 0x16C0);
    EXPECT_EQ(dev->descriptor.idProduct, 0x05DC);
    EXPECT_EQ(dev->descriptor.bcdDevice, 0x0104);
    usb_dev_handle* h = usb_open(dev);
    ASSERT_NE(h, nullptr);
    char text[64];
    EXPECT_EQ(usb_get_string_simple(h, 1, text, sizeof text), 13);
    EXPECT_STREQ(text, "www.fischl.de");
    EXPECT_EQ(usb_get_string_simple(h, 2, text, 4), 3) << "truncated to the buffer";
    EXPECT_STREQ(text, "USB");
    EXPECT_LT(usb_get_string_simple(h, 3, text, sizeof text), 0);
    EXPECT_EQ(usb_device(h), dev);
    EXPECT_EQ(usb_claim_interface(h, 0), 0);
    EXPECT_EQ(usb_release_interface(h, 0), 0);
    EXPECT_LT(usb_bulk_read(h, 1, text, 8, 100), 0);
    EXPECT_LT(usb_interrupt_write(h, 1, text, 8, 100), 0);
    EXPECT_EQ(usb_close(h), 0);
}

TEST_F(SimTest, UartBridgeCapsTheWaitingCountAt127)
{
    RawUsbasp usb;
    usbasp_sim::SetUartGreeting("");
    usb.Out(0x40, {});
    usbasp_sim::UartInject(std::string(200, 'x'));
    EXPECT_EQ(usb.In(0x43, 0, 0, 1), std::vector<uint8_t>{127});
    EXPECT_EQ(usb.In(0x44, 0, 0, 150).size(), 150u);
    EXPECT_EQ(usb.In(0x43, 0, 0, 1), std::vector<uint8_t>{50});
    EXPECT_EQ(usb.In(0x44, 0, 0, 100).size(), 50u) << "answers what is there";
}

TEST_F(SimTest, UartDefaultPeerGreetsAndEchoes)
{
    RawUsbasp usb;
    usb.Out(0x40, {});
    EXPECT_FALSE(usb.In(0x44, 0, 0, 100).empty()) << "greeting";
    usb.Out(0x42, {'a', 'b'});
    EXPECT_EQ(usb.In(0x44, 0, 0, 10), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(SimTest, AccelerometerReadsGravityOrAFixedValue)
{
    RawUsbasp usb;
    EXPECT_EQ(usb.In(0x46, 0, 0, 1), std::vector<uint8_t>{0});
    const auto r = usb.In(0x47, 0, 0, 6);
    ASSERT_EQ(r.size(), 6u);
    // Whatever the tilt, the vector is gravity: about 16384 counts long.
    const auto a = usbasp_sim::CurrentAccel();
    const double g = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    EXPECT_NEAR(g, 16384, 50);
    usbasp_sim::SetAccel(-2, 0x1234, 0x7FFF);
    EXPECT_EQ(usb.In(0x47, 0, 0, 6), (std::vector<uint8_t>{0xFF, 0xFE, 0x12, 0x34, 0x7F, 0xFF}));
}

// The firmware counts a page in one byte: a 256-byte page counts from 0 and
// still ends at its last byte, but never equals the page size again, so the
// last-block flag flushes the page a second time (a second page-write wait).
TEST_F(SimTest, PageCounterIsOneByteWide)
{
    ASSERT_TRUE(usbasp_sim::SetChip("ATmega2560"));
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    double us[2];
    for (int last = 0; last < 2; ++last)
    {
        usb.In(9, 0x100 * (last + 1), 0);
        ASSERT_EQ(usb.Out(6, Bytes(256, 0x10 + last), 0, PageIndex(256, kFirst | (last ? kLast : 0))), 256);
        us[last] = usbasp_sim::RequestLog().back().modelledUs;
        EXPECT_EQ(FlashAt(0x100 * (last + 1), 256), Bytes(256, 0x10 + last));
    }
    EXPECT_GT(us[1] - us[0], 4500) << "the page is written twice";
}

// One write request carries as many pages as one control transfer holds;
// Linux's USB layer takes at most 4096 bytes of data in one.
TEST_F(SimTest, OneRequestWritesManyPagesUpToTheHostsLimit)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + (i >> 7));
    usb.In(9, 0x1000, 0);
    ASSERT_EQ(usb.Out(6, data, 0, PageIndex(128, kFirst)), 4096);
    EXPECT_EQ(FlashAt(0x1000, 4096), data);
    data.push_back(0);
    EXPECT_LT(usb.Out(6, data, 0, PageIndex(128, kFirst)), 0);
}

// A programmer that takes no more than 254 bytes in one write request: the
// firmware gets the bytes before the stall, as far as they go, and the host
// sees the transfer fail.
TEST_F(SimTest, NoLongWritesStallsPastTheShortLimit)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-long-writes"));
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.In(9, 0, 0);
    ASSERT_EQ(usb.Out(6, Bytes(254, 0), 0, PageIndex(128, kFirst | kLast)), 254);
    EXPECT_EQ(FlashAt(0, 254), Bytes(254, 0));

    usb.In(9, 0x100, 0);
    EXPECT_EQ(usb.Out(6, Bytes(384, 0x10), 0, PageIndex(128, kFirst | kLast)), -EPIPE);
    EXPECT_EQ(usbasp_sim::GetStats().requests[6].bytesOut, 254u);
    EXPECT_EQ(FlashAt(0x100, 128), Bytes(128, 0x10)) << "the first page was complete";
    EXPECT_EQ(FlashAt(0x180, 256), std::vector<uint8_t>(256, 0xFF)) << "no last-block flush of a stalled request";
    EXPECT_EQ(usb.Out(0x42, std::vector<uint8_t>(255, 'x')), -EPIPE) << "every write request";
}

// A location of the page buffer keeps the first byte loaded into it until a
// page write or a reset clears the buffer.
TEST_F(SimTest, PageBufferTakesEachLocationOnceUntilWrittenOrReset)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.Transmit(0x40, 0x00, 0x00, 0x11);
    usb.Transmit(0x40, 0x00, 0x00, 0x22);
    usb.Transmit(0x4C, 0x00, 0x00, 0x00);
    usb.Transmit(0xF0, 0, 0, 0);
    while (usb.Transmit(0xF0, 0, 0, 0) & 1)
    {
    }
    EXPECT_EQ(FlashAt(0, 1), std::vector<uint8_t>{0x11});

    usb.Transmit(0x40, 0x00, 0x40, 0x33); // word 0x40: the next page, offset 0
    ASSERT_TRUE(usb.Enter());              // CONNECT pulses the chip's reset
    usb.Transmit(0x40, 0x00, 0x40, 0x44);
    usb.Transmit(0x4C, 0x00, 0x40, 0x00);
    EXPECT_EQ(FlashAt(0x80, 1), std::vector<uint8_t>{0x44});
}
