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

TEST_F(SimTest, SlowTargetNeedsASlowClock)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("slow-target"));
    RawUsbasp usb;
    EXPECT_FALSE(usb.Enter()) << "375 kHz by default";
    usb.In(10, 11, 0, 1);
    EXPECT_FALSE(usb.Enter()) << "750 kHz";
    usb.In(10, 9, 0, 1);
    EXPECT_TRUE(usb.Enter()) << "187.5 kHz";
}

TEST_F(SimTest, FaultListSyntax)
{
    EXPECT_TRUE(usbasp_sim::SetFaults(" no-target , enable-fails=3,"));
    EXPECT_TRUE(usbasp_sim::SetFaults(""));
    for (const char* bad : {"bogus", "enable-fails", "enable-fails=x", "enable-fails=-1", "no-target=1",
                            "wrong-chip=ATmega9", "unplug-after="})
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
