// The virtual chip behind the programmer: what silicon does.
#include "RawUsbasp.h"

using usbasp_sim::FuseByte;

namespace
{
void WritePage(RawUsbasp& usb, uint32_t address, const std::vector<uint8_t>& page)
{
    usb.In(9, address & 0xFFFF, address >> 16);
    const int size = static_cast<int>(page.size());
    usb.Out(6, page, 0, (size & 0xFF) | ((1 | ((size & 0xF00) >> 4)) << 8));
}

// Polls RDY/BSY until the chip is ready; the number of busy answers.
int WaitReady(RawUsbasp& usb)
{
    int busy = 0;
    while (usb.Transmit(0xF0, 0, 0, 0) & 1)
        ++busy;
    return busy;
}
}

TEST_F(SimTest, FlashProgrammingOnlyClearsBitsUntilErase)
{
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    WritePage(usb, 0, std::vector<uint8_t>(128, 0xF0));
    WritePage(usb, 0, std::vector<uint8_t>(128, 0x3C));
    EXPECT_EQ(usbasp_sim::Flash()[5], 0x30);
    // The page buffer is blank after a commit: a page with one byte loaded
    // leaves the others as they were.
    usb.In(9, 0, 0);
    usb.Out(6, {0x00}, 0, 0);
    usb.Transmit(0x4C, 0, 0, 0);
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x00);
    EXPECT_EQ(usbasp_sim::Flash()[1], 0x30);

    WaitReady(usb);
    usb.Transmit(0xAC, 0x80, 0x00, 0x00);
    EXPECT_EQ(usbasp_sim::Flash()[5], 0xFF);
    WaitReady(usb);
    WritePage(usb, 0, std::vector<uint8_t>(128, 0x3C));
    EXPECT_EQ(usbasp_sim::Flash()[5], 0x3C);
}

TEST_F(SimTest, ChipEraseKeepsEepromOnlyWithEesave)
{
    struct Case
    {
        const char* chip;
        FuseByte fuse;
        uint8_t eesaveProgrammed;
    };
    for (const Case& c : {Case{"ATmega328P", FuseByte::High, 0xD1}, Case{"ATtiny13", FuseByte::Low, 0x2A},
                          Case{"ATtiny2313", FuseByte::High, 0x9F}})
    {
        SCOPED_TRACE(c.chip);
        for (bool keep : {false, true})
        {
            usbasp_sim::Reset();
            ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
            if (keep)
                usbasp_sim::SetFuse(c.fuse, c.eesaveProgrammed);
            usbasp_sim::SetEeprom(0, {0x12});
            usbasp_sim::SetFlash(0, {0x34});
            RawUsbasp usb;
            ASSERT_TRUE(usb.Enter());
            usb.Transmit(0xAC, 0xE0, 0x00, 0xC0);
            usb.Transmit(0xAC, 0x80, 0x00, 0x00);
            WaitReady(usb);
            EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF);
            EXPECT_EQ(usbasp_sim::Eeprom()[0], keep ? 0x12 : 0xFF) << "EESAVE " << keep;
            EXPECT_EQ(usb.Transmit(0x58, 0x00, 0x00, 0xFF), 0xFF) << "lock bits back to unprogrammed";
        }
    }
}

TEST_F(SimTest, FuseBitsAPartLacksReadAsOne)
{
    struct Case
    {
        const char* chip;
        uint8_t c1Write, c0Read, c1Read;
        uint8_t written, read;
    };
    const Case cases[] = {
        {"ATmega328P", 0xA4, 0x50, 0x08, 0x00, 0xF8}, // extended: BODLEVEL only
        {"ATmega8", 0xA4, 0x50, 0x08, 0x00, 0xFF},    // no extended fuse
        {"ATtiny13", 0xA8, 0x58, 0x08, 0x00, 0xE0},   // high: five bits
        {"ATmega32U4", 0xA4, 0x50, 0x08, 0x03, 0xF3},
        {"ATmega328P", 0xE0, 0x58, 0x00, 0xC3, 0xC3}, // lock
        {"ATtiny85", 0xE0, 0x58, 0x00, 0x00, 0xFC},   // lock: two bits
        {"ATmega328P", 0xA0, 0x50, 0x00, 0x12, 0x12}, // low
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.c1Write));
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        RawUsbasp usb;
        ASSERT_TRUE(usb.Enter());
        usb.Transmit(0xAC, c.c1Write, 0x00, c.written);
        EXPECT_EQ(usb.Transmit(c.c0Read, c.c1Read, 0x00, 0x00), c.read);
    }
}

TEST_F(SimTest, FactoryFusesSignatureAndCalibration)
{
    struct Case
    {
        const char* chip;
        uint8_t sig1, sig2, low, high, ext, calibration1;
    };
    for (const Case& c : {Case{"ATmega328P", 0x95, 0x0F, 0x62, 0xD9, 0xFF, 0xFF},
                          Case{"ATmega8", 0x93, 0x07, 0xE1, 0xD9, 0xFF, 0xAB},
                          Case{"ATmega2560", 0x98, 0x01, 0x62, 0x99, 0xFF, 0xFF},
                          Case{"ATtiny13", 0x90, 0x07, 0x6A, 0xFF, 0xFF, 0x4F},
                          Case{"AT90CAN128", 0x97, 0x81, 0x62, 0x99, 0xFF, 0xFF}})
    {
        SCOPED_TRACE(c.chip);
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        RawUsbasp usb;
        ASSERT_TRUE(usb.Enter());
        EXPECT_EQ(usb.Transmit(0x30, 0, 0, 0), 0x1E);
        EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), c.sig1);
        EXPECT_EQ(usb.Transmit(0x30, 0, 2, 0), c.sig2);
        EXPECT_EQ(usb.Transmit(0x50, 0x00, 0, 0), c.low);
        EXPECT_EQ(usb.Transmit(0x58, 0x08, 0, 0), c.high);
        EXPECT_EQ(usb.Transmit(0x50, 0x08, 0, 0), c.ext);
        EXPECT_EQ(usb.Transmit(0x38, 0, 1, 0), c.calibration1);
    }
}

TEST_F(SimTest, ChipOnlyListensAfterProgrammingEnable)
{
    RawUsbasp usb;
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0xFF) << "not even in reset";
    usb.In(1);
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0xFF) << "in reset, not enabled";
    const auto answer = usb.In(3, 0x53AC, 0x0000, 4);
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer[2], 0x53);
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0x95);
    usb.In(2);
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0xFF) << "released";
}

TEST_F(SimTest, EveryListedPartIsKnown)
{
    for (const char* chip : {"ATmega8", "ATmega16", "ATmega32", "ATmega48", "ATmega88", "ATmega168", "ATmega328P",
                             "ATmega644P", "ATmega1284P", "ATmega2560", "ATtiny13", "ATtiny2313", "ATtiny84",
                             "ATtiny85", "ATmega32U4", "AT90CAN128"})
    {
        EXPECT_TRUE(usbasp_sim::SetChip(chip)) << chip;
        EXPECT_EQ(usbasp_sim::ChipName(), chip);
    }
    EXPECT_FALSE(usbasp_sim::SetChip("ATmega9999"));
    EXPECT_EQ(usbasp_sim::ChipName(), "AT90CAN128");
}

// A chip is busy for its write times: until then it answers the RDY/BSY poll
// with busy (on parts that have it) and drops every other instruction, so a
// programmer that writes too early loses what it wrote.
TEST_F(SimTest, WritingBeforeTheEraseTimeIsOverIsLost)
{
    // A slow erase, so no pause of the test machine can end it early.
    ASSERT_TRUE(usbasp_sim::SetFaults("erase-time=5000000"));
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.Transmit(0xAC, 0x80, 0x00, 0x00);
    EXPECT_EQ(usb.Transmit(0xF0, 0, 0, 0), 0x01);
    WritePage(usb, 0, std::vector<uint8_t>(128, 0x42));
    usb.Transmit(0xC0, 0x00, 0x10, 0x24);
    EXPECT_EQ(usb.Transmit(0x20, 0, 0, 0), 0xFF) << "a busy chip reads 0xFF";
    EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF);
    EXPECT_EQ(usbasp_sim::Eeprom()[0x10], 0xFF);

    EXPECT_GT(WaitReady(usb), 0);
    WritePage(usb, 0, std::vector<uint8_t>(128, 0x42));
    EXPECT_EQ(usbasp_sim::Flash()[0], 0x42);
}

TEST_F(SimTest, WriteTimesAndPollFollowThePart)
{
    struct Case
    {
        const char* chip;
        bool polls;
        bool eepromPages;
    };
    for (const Case c : {Case{"ATmega328P", true, true}, Case{"ATmega2560", true, true}, Case{"ATmega8", false, false}})
    {
        SCOPED_TRACE(c.chip);
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        RawUsbasp usb;
        ASSERT_TRUE(usb.Enter());
        EXPECT_EQ(usb.Transmit(0xF0, 0, 0, 0), c.polls ? 0x00 : 0xFF);
        // EEPROM page instructions: only the loaded bytes are written.
        usb.Transmit(0xC1, 0x00, 0x01, 0x11);
        usb.Transmit(0xC2, 0x00, 0x00, 0x00);
        const auto e = usbasp_sim::Eeprom();
        EXPECT_EQ(e[1], c.eepromPages ? 0x11 : 0xFF);
        EXPECT_EQ(e[0], 0xFF);
    }
}
