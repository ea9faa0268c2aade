// Choosing one of several USBasps by port or by serial number.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programmer/DUZAvid.h"
#include "programmer/ProgrammerSearch.h"
#include "usbasp_sim/Sim.h"

namespace
{
constexpr uint32_t kAtmega328p = 0x0F951E;
constexpr uint32_t kAttiny85 = 0x0B931E;
constexpr uint32_t kAtmega8 = 0x07931E;

// Three programmers on bus 1 with an ATmega328P, an ATtiny85 and an ATmega8.
class SeveralProgrammers : public testing::Test
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        usbasp_sim::SetProgrammers(3);
        usbasp_sim::SelectProgrammer(1);
        usbasp_sim::SetChip("ATtiny85");
        usbasp_sim::SelectProgrammer(2);
        usbasp_sim::SetChip("ATmega8");
    }
    void TearDown() override { usbasp_sim::Reset(); }

    // The signature of the chip the driver reaches through `port`; 0 when
    // it opens nothing.
    static uint32_t SignatureThrough(const std::string& port)
    {
        DUZAvid prog;
        prog.SetPort(port);
        if (!prog.Open())
            return 0;
        EXPECT_TRUE(prog.PowerOn()) << port;
        return prog.ReadSignature();
    }
};
}

TEST(ProgrammerPorts, PortTexts)
{
    const struct
    {
        const char* text;
        bool valid;
        PortChoice::Kind kind;
        const char* bus;
        const char* device;
        const char* serial;
    } cases[] = {
        {"", true, PortChoice::First, "", "", ""},
        {"usb", true, PortChoice::First, "", "", ""},
        {"usb:001:002", true, PortChoice::BusDevice, "001", "002", ""},
        {"usb:1:12", true, PortChoice::BusDevice, "1", "12", ""},
        {"usb:SIM1", true, PortChoice::Serial, "", "", "SIM1"},
        {"usb:0123", true, PortChoice::Serial, "", "", "0123"},
        {"usb:", false, PortChoice::First, "", "", ""},
        {"usb:1:", false, PortChoice::First, "", "", ""},
        {"usb::2", false, PortChoice::First, "", "", ""},
        {"usb:a:b", false, PortChoice::First, "", "", ""},
        {"usb:1:2:3", false, PortChoice::First, "", "", ""},
        {"USB:1:2", false, PortChoice::First, "", "", ""},
        {"/dev/ttyUSB0", false, PortChoice::First, "", "", ""},
        {"usbx", false, PortChoice::First, "", "", ""},
    };
    for (const auto& c : cases)
    {
        PortChoice choice;
        ASSERT_EQ(ParsePort(c.text, choice), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(choice.kind, c.kind) << c.text;
        EXPECT_EQ(choice.bus, c.bus) << c.text;
        EXPECT_EQ(choice.device, c.device) << c.text;
        EXPECT_EQ(choice.serial, c.serial) << c.text;
    }
}

TEST_F(SeveralProgrammers, AllAreFoundWithTheirPortsAndSerials)
{
    const std::vector<ProgrammerPort> found = FindProgrammers();
    ASSERT_EQ(found.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(found[i].port, "usb:001:00" + std::to_string(i + 2));
        EXPECT_EQ(found[i].serial, "SIM" + std::to_string(i + 1));
        EXPECT_EQ(PortToRemember(found[i]), "usb:SIM" + std::to_string(i + 1));
    }
    EXPECT_EQ(DescribeProgrammers(found), "usb:001:002 SIM1, usb:001:003 SIM2, usb:001:004 SIM3");
}

TEST_F(SeveralProgrammers, ADeviceWithoutSerialIsListedAndRememberedByPort)
{
    usbasp_sim::Reset();
    std::vector<usbasp_sim::VirtualDevice> devices(2);
    devices[1].bus = 3;
    devices[1].serial = "A7";
    devices.push_back(devices[0]);
    devices[2].productString = "Other";
    usbasp_sim::SetDevices(devices);
    const std::vector<ProgrammerPort> found = FindProgrammers();
    ASSERT_EQ(found.size(), 2u) << "not a USBasp: left out";
    EXPECT_EQ(found[0].port, "usb:001:002");
    EXPECT_EQ(found[0].serial, "");
    EXPECT_EQ(PortToRemember(found[0]), "usb:001:002");
    EXPECT_EQ(found[1].port, "usb:003:002");
    EXPECT_EQ(DescribeProgrammers(found), "usb:001:002, usb:003:002 A7");
    EXPECT_EQ(DescribeProgrammers({}), "none");
}

TEST_F(SeveralProgrammers, TheDriverOpensTheOneChosen)
{
    const struct
    {
        const char* port;
        uint32_t signature; // 0: nothing opens
    } cases[] = {
        {"", kAtmega328p},           {"usb", kAtmega328p},       {"usb:001:003", kAttiny85},
        {"usb:1:4", kAtmega8},       {"usb:SIM3", kAtmega8},     {"usb:SIM2", kAttiny85},
        {"usb:001:005", 0},          {"usb:002:002", 0},         {"usb:SIM4", 0},
        {"usb:sim1", 0},             {"com1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignatureThrough(c.port), c.signature) << c.port;
    EXPECT_EQ(usbasp_sim::OpenHandles(), 0) << "the ones not taken are closed again";
}

TEST_F(SeveralProgrammers, EachProgrammerWritesItsOwnChip)
{
    DUZAvid prog;
    prog.SetPort("usb:SIM2");
    ASSERT_TRUE(prog.Open());
    ASSERT_TRUE(prog.PowerOn());
    const uint8_t bytes[] = {0xA5, 0x5A};
    ASSERT_TRUE(prog.WriteEEPROM(0, bytes, 2));
    prog.PowerOff();
    prog.Close();
    for (int i = 0; i < 3; ++i)
    {
        usbasp_sim::SelectProgrammer(i);
        EXPECT_EQ(usbasp_sim::Eeprom()[0], i == 1 ? 0xA5 : 0xFF) << i;
    }
    for (const auto& r : usbasp_sim::RequestLog())
        EXPECT_EQ(r.device, 1);
}

TEST_F(SeveralProgrammers, ASerialIsNeverMatchedOnADeviceWithoutOne)
{
    usbasp_sim::Reset();
    DUZAvid prog;
    prog.SetPort("usb:");
    EXPECT_FALSE(prog.Open());
    EXPECT_EQ(SignatureThrough("usb:SIM1"), 0u);
    EXPECT_EQ(SignatureThrough("usb:001:002"), kAtmega328p);
}
