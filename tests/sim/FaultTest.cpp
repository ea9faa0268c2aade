// Injected faults and their environment syntax.
#include <cstdlib>

#include "RawUsbasp.h"
#include "support/TestEnv.h"

TEST_F(SimTest, FaultsMakeTheBusOrTheTargetMisbehave)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    EXPECT_FALSE(RawUsbasp().IsOpen());

    ASSERT_TRUE(usbasp_sim::SetFaults("open-fails"));
    EXPECT_FALSE(RawUsbasp().IsOpen());

    ASSERT_TRUE(usbasp_sim::SetFaults("wrong-product"));
    {
        RawUsbasp usb;
        ASSERT_TRUE(usb.IsOpen());
        struct usb_device* dev = usb_get_busses()->devices;
        usb_dev_handle* h = usb_open(dev);
        char text[32];
        usb_get_string_simple(h, 2, text, sizeof text);
        EXPECT_STREQ(text, "USBasp2");
        usb_close(h);
    }

    ASSERT_TRUE(usbasp_sim::SetFaults("no-target"));
    {
        RawUsbasp usb;
        EXPECT_FALSE(usb.Enter());
        EXPECT_FALSE(usb.Enter());
        EXPECT_EQ(usb.Transmit(0x30, 0, 0, 0), 0xFF);
    }

    ASSERT_TRUE(usbasp_sim::SetFaults("enable-fails=2"));
    {
        RawUsbasp usb;
        EXPECT_FALSE(usb.Enter());
        EXPECT_FALSE(usb.Enter());
        EXPECT_TRUE(usb.Enter());
    }

    ASSERT_TRUE(usbasp_sim::SetFaults("wrong-chip=ATmega8"));
    {
        RawUsbasp usb;
        ASSERT_TRUE(usb.Enter());
        EXPECT_EQ(usb.Transmit(0x30, 0, 2, 0), 0x07);
    }
}

TEST_F(SimTest, UnpluggedProgrammerFailsEveryLaterRequest)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=3"));
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.Transmit(0x30, 0, 0, 0);
    EXPECT_EQ(usb.LastResult(), 4);
    usb.Transmit(0x30, 0, 1, 0);
    EXPECT_EQ(usb.LastResult(), -19);
    usb.In(2);
    EXPECT_EQ(usb.LastResult(), -19);
    EXPECT_STREQ(usb_strerror(), "No such device");
    const auto log = usbasp_sim::RequestLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4].result, -19);
}

// The operator takes a written board away on DISCONNECT: the socket is
// empty for N programming enables, then holds a new erased chip. A board
// only read is left where it is.
TEST_F(SimTest, SwappedBoardLeavesTheSocketEmptyThenANewChipArrives)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("swap-boards=2"));
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.Transmit(0xA0, 0, 5, 0); // an EEPROM read changes nothing
    usb.In(2);
    ASSERT_TRUE(usb.Enter()) << "a board only read stays";
    usb.Transmit(0xC0, 0, 5, 0x42); // EEPROM byte 5
    usb.In(2);
    EXPECT_FALSE(usb.Enter());
    usb.In(2);
    EXPECT_FALSE(usb.Enter());
    usb.In(2);
    ASSERT_TRUE(usb.Enter()) << "the new board";
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0x95);
    EXPECT_EQ(usb.Transmit(0xA0, 0, 5, 0), 0xFF) << "the new chip is erased";
}

TEST_F(SimTest, WithoutExtensionsTheirRequestsAnswerNothing)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-extensions"));
    RawUsbasp usb;
    for (int request : {0x40, 0x43, 0x44, 0x46, 0x47})
    {
        EXPECT_TRUE(usb.In(request, 0, 0, 6).empty()) << request;
        EXPECT_EQ(usb.LastResult(), 0) << request;
    }
    EXPECT_FALSE(usbasp_sim::UartRunning());
}

// Fastest SETISPSCK option at which the chip enters programming mode, 0 for none.
static int FastestWorkingOption(RawUsbasp& usb)
{
    for (int option = 12; option >= 1; --option)
    {
        usb.In(10, option, 0, 1);
        if (usb.Enter())
            return option;
    }
    return 0;
}

TEST_F(SimTest, TargetClockLimitsTheIspClock)
{
    const struct
    {
        const char* faults;
        int fastest; // 12 = 1.5 MHz, 9 = 187.5 kHz, 7 = 32 kHz
    } cases[] = {
        {"", 12},
        {"target-clock=16000000", 12},
        {"slow-target", 9},
        {"target-clock=1000000", 9},
        {"target-clock=128000", 7},
        {"target-clock=127999", 6},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(usbasp_sim::SetFaults(c.faults)) << c.faults;
        RawUsbasp usb;
        EXPECT_EQ(FastestWorkingOption(usb), c.fastest) << c.faults;
    }
}

TEST_F(SimTest, ANewClockFuseTakesEffectFromTheNextProgrammingEnable)
{
    // In programming mode at 1.5 MHz on an 8 MHz chip, which then gets its
    // divider by 8. The chip latches its fuses on entering programming mode,
    // so the write verifies in the same session; only the next entry meets
    // a clock too slow for 1.5 MHz, where answers are noise and writes are
    // lost.
    ASSERT_TRUE(usbasp_sim::SetFaults("target-clock=fuses"));
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xE2);
    usbasp_sim::SetEeprom(0, {0x11});
    RawUsbasp usb;
    usb.In(10, 12, 0, 1);
    ASSERT_TRUE(usb.Enter());
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0x95);
    usb.Transmit(0xAC, 0xA0, 0, 0x62);
    EXPECT_EQ(usb.Transmit(0x50, 0, 0, 0), 0x62) << "the read-back of the write itself";
    EXPECT_EQ(usb.Transmit(0x30, 0, 1, 0), 0x95);

    const struct
    {
        int option; // 12 = 1.5 MHz, 9 = 187.5 kHz
        bool enters;
    } sessions[] = {{12, false}, {9, true}};
    for (const auto& session : sessions)
    {
        usb.In(2); // DISCONNECT
        usb.In(10, session.option, 0, 1);
        EXPECT_EQ(usb.Enter(), session.enters) << session.option;
        std::vector<uint8_t> signature;
        for (uint8_t i = 0; i < 3; ++i)
            signature.push_back(usb.Transmit(0x30, 0, i, 0));
        EXPECT_EQ(signature == (std::vector<uint8_t>{0x1E, 0x95, 0x0F}), session.enters) << session.option;
        if (!session.enters)
        {
            usb.Transmit(0xC0, 0, 0, 0x22);
            usb.Transmit(0xAC, 0x80, 0, 0);
            EXPECT_EQ(usbasp_sim::Eeprom()[0], 0x11);
        }
    }
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0x62);
}

TEST_F(SimTest, TargetClockFromTheFusesFollowsClockSourceAndDivider)
{
    const struct
    {
        const char* chip;
        uint8_t lowFuse;
        int fastest;
    } cases[] = {
        {"ATmega328P", 0x62, 9},  // factory: 8 MHz RC / 8
        {"ATmega328P", 0xE2, 12}, // 8 MHz RC
        {"ATmega328P", 0xFF, 12}, // crystal, 16 MHz
        {"ATmega328P", 0x7F, 10}, // crystal / 8: 2 MHz
        {"ATmega328P", 0xE3, 7},  // 128 kHz
        {"ATmega8", 0xE1, 9},     // factory: 1 MHz RC, no divider
        {"ATtiny13", 0x6A, 9},    // factory: 9.6 MHz RC / 8
        {"ATtiny13", 0x7A, 12},   // 9.6 MHz RC
    };
    ASSERT_TRUE(usbasp_sim::SetFaults("target-clock=fuses"));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, c.lowFuse);
        RawUsbasp usb;
        EXPECT_EQ(FastestWorkingOption(usb), c.fastest) << c.chip << " " << int(c.lowFuse);
    }
}

TEST_F(SimTest, FaultListSyntax)
{
    EXPECT_TRUE(usbasp_sim::SetFaults(" no-target , enable-fails=3,"));
    EXPECT_TRUE(usbasp_sim::SetFaults(""));
    for (const char* bad : {"bogus", "enable-fails", "enable-fails=x", "enable-fails=-1", "no-target=1",
                            "wrong-chip=ATmega9", "unplug-after=", "target-clock=",
                            "target-clock=0", "target-clock=1MHz", "swap-boards=0", "swap-boards"})
        EXPECT_FALSE(usbasp_sim::SetFaults(bad)) << bad;
}

TEST_F(SimTest, EnvironmentChoosesChipAndFaultsAndWarnsOnceAboutBadValues)
{
    const std::string state = testenv::MakeTempDir("simenv") + "/chip.state";
    setenv("USBASP_SIM_CHIP", "attiny85", 1);
    setenv("USBASP_SIM_FAULT", "enable-fails=1", 1);
    setenv("USBASP_SIM_TIMING", "none", 1);
    setenv("USBASP_SIM_STATE", state.c_str(), 1);
    testing::internal::CaptureStderr();
    usbasp_sim::ConfigureFromEnvironment();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(usbasp_sim::ChipName(), "ATtiny85");
    EXPECT_FALSE(RawUsbasp().Enter());

    setenv("USBASP_SIM_CHIP", "nonsense", 1);
    setenv("USBASP_SIM_FAULT", "enable-fails=1,frobnicate", 1);
    setenv("USBASP_SIM_TIMING", "fast", 1);
    testing::internal::CaptureStderr();
    usbasp_sim::ConfigureFromEnvironment();
    const std::string warnings = testing::internal::GetCapturedStderr();
    for (const char* name : {"USBASP_SIM_CHIP", "USBASP_SIM_FAULT", "USBASP_SIM_TIMING"})
        EXPECT_NE(warnings.find(name), std::string::npos) << warnings;
    EXPECT_EQ(usbasp_sim::ChipName(), "ATmega328P");
    EXPECT_TRUE(RawUsbasp().Enter()) << "malformed fault list: no faults";

    for (const char* name : {"USBASP_SIM_CHIP", "USBASP_SIM_FAULT", "USBASP_SIM_TIMING", "USBASP_SIM_STATE"})
        unsetenv(name);
}
