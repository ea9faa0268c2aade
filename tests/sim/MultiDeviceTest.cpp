// Several programmers on the virtual bus, each with its own chip.
#include <cstdlib>
#include <sys/stat.h>

#include "RawUsbasp.h"
#include "support/TestEnv.h"

namespace
{
constexpr uint32_t kAtmega328p = 0x0F951E;
constexpr uint32_t kAttiny85 = 0x0B931E;
constexpr uint32_t kAtmega8 = 0x07931E;

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The simulator set up from these variables (the others unset); the
// variables are gone again and the bus fresh when it ends.
class EnvironmentSim : public SimTest
{
protected:
    void TearDown() override
    {
        for (const char* name : kNames)
            unsetenv(name);
        usbasp_sim::Reset();
    }

    // Returns what the simulator said on stderr.
    std::string Configure(const std::string& devices, const std::string& chips, const std::string& faults = "",
                          const std::string& state = "")
    {
        // Never the user's own state file.
        const std::string file = state.empty() ? testenv::MakeTempDir("simenv") + "/chip.state" : state;
        const std::string values[] = {devices, chips, faults, file, ""};
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (values[i].empty())
                unsetenv(kNames[i]);
            else
                setenv(kNames[i], values[i].c_str(), 1);
        testing::internal::CaptureStderr();
        usbasp_sim::ConfigureFromEnvironment();
        return testing::internal::GetCapturedStderr();
    }

    static constexpr const char* kNames[] = {"USBASP_SIM_DEVICES", "USBASP_SIM_CHIP", "USBASP_SIM_FAULT",
                                             "USBASP_SIM_STATE", "USBASP_SIM_TIMING"};
};

int DevicesOnTheBus()
{
    usb_find_busses();
    usb_find_devices();
    int n = 0;
    for (usb_bus* bus = usb_get_busses(); bus; bus = bus->next)
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
            ++n;
    return n;
}

size_t Count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}
}

TEST_F(EnvironmentSim, EachProgrammerHasItsOwnChipMemoryAndStateFile)
{
    const std::string state = testenv::MakeTempDir("multistate") + "/chip.state";
    EXPECT_EQ(Configure("3", "ATmega328P,ATtiny85,ATmega8", "", state), "");
    ASSERT_EQ(DevicesOnTheBus(), 3);
    const uint32_t signatures[] = {kAtmega328p, kAttiny85, kAtmega8};
    for (int i = 0; i < 3; ++i)
    {
        RawUsbasp usb(i);
        ASSERT_TRUE(usb.Enter()) << i;
        EXPECT_EQ(usb.Signature(), signatures[i]) << i;
        EXPECT_EQ(usb.Serial(), "SIM" + std::to_string(i + 1));
        usb.Out(8, {static_cast<uint8_t>(0x10 + i)}); // EEPROM byte 0
        usb.In(2);
    }
    for (const char* suffix : {".1", ".2", ".3"})
        EXPECT_TRUE(Exists(state + suffix)) << suffix;
    EXPECT_FALSE(Exists(state)) << "with several programmers the plain name is not used";

    // A new process sees each chip again, each from its own file.
    Configure("3", "ATmega328P,ATtiny85,ATmega8", "", state);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(usbasp_sim::SelectProgrammer(i));
        EXPECT_EQ(usbasp_sim::Eeprom()[0], 0x10 + i) << i;
        EXPECT_EQ(usbasp_sim::Signature(), signatures[i]) << i;
    }
    EXPECT_FALSE(usbasp_sim::SelectProgrammer(3));
}

TEST_F(EnvironmentSim, ALoneProgrammerIsAsBefore)
{
    const std::string state = testenv::MakeTempDir("onestate") + "/chip.state";
    EXPECT_EQ(Configure("", "ATtiny85", "", state), "");
    ASSERT_EQ(DevicesOnTheBus(), 1);
    RawUsbasp usb(0);
    EXPECT_EQ(usb.Serial(), "") << "no serial number string";
    ASSERT_TRUE(usb.Enter());
    usb.Out(8, {0x42});
    usb.In(2);
    EXPECT_TRUE(Exists(state));
    EXPECT_FALSE(Exists(state + ".1"));
}

// Lists shorter than the programmers repeat their last value; a list that
// cannot be used gives one warning and the default for every programmer.
TEST_F(EnvironmentSim, PerProgrammerListsAndMalformedOnes)
{
    const struct
    {
        const char* devices;
        const char* chips;
        const char* faults;
        int onBus;
        std::vector<uint32_t> signatures; // of the programmers on the bus
        const char* warning;              // "" = none
    } cases[] = {
        {"3", "ATmega328P,ATtiny85", "", 3, {kAtmega328p, kAttiny85, kAttiny85}, ""},
        {"2", "attiny85", "", 2, {kAttiny85, kAttiny85}, ""},
        {"2", "ATtiny85,bogus", "", 2, {kAtmega328p, kAtmega328p}, "USBASP_SIM_CHIP"},
        {"1", "ATtiny85,ATmega8", "", 1, {kAtmega328p}, "USBASP_SIM_CHIP"},
        {"2", "ATtiny85,", "", 2, {kAtmega328p, kAtmega328p}, "USBASP_SIM_CHIP"},
        {"3", "ATmega8", ";no-device;", 2, {kAtmega8, kAtmega8}, ""},
        {"3", "ATmega8", "no-target;", 3, {0xFFFFFF, kAtmega8, kAtmega8}, ""},
        {"2", "ATmega8", "no-device", 0, {}, ""},
        {"2", "ATmega8", ";bogus", 2, {kAtmega8, kAtmega8}, "USBASP_SIM_FAULT"},
        {"2", "ATmega8", ";;no-target", 2, {kAtmega8, kAtmega8}, "USBASP_SIM_FAULT"},
        {"0", "ATmega8", "", 1, {kAtmega8}, "USBASP_SIM_DEVICES"},
        {"33", "ATmega8", "", 1, {kAtmega8}, "USBASP_SIM_DEVICES"},
        {"two", "ATmega8", "", 1, {kAtmega8}, "USBASP_SIM_DEVICES"},
    };
    for (const auto& c : cases)
    {
        const std::string label = std::string(c.devices) + " / " + c.chips + " / " + c.faults;
        const std::string said = Configure(c.devices, c.chips, c.faults);
        if (*c.warning)
        {
            EXPECT_EQ(Count(said, "usbasp-sim: "), 1u) << label << ": " << said;
            EXPECT_NE(said.find(c.warning), std::string::npos) << label << ": " << said;
        }
        else
            EXPECT_EQ(said, "") << label;
        ASSERT_EQ(DevicesOnTheBus(), c.onBus) << label;
        for (int i = 0; i < c.onBus; ++i)
        {
            RawUsbasp usb(i);
            usb.Enter();
            EXPECT_EQ(usb.Signature(), c.signatures[i]) << label << ", programmer " << i;
        }
    }
}

TEST_F(SimTest, ProgrammersSetUpInATestKeepTheirChipsApart)
{
    usbasp_sim::SetProgrammers(3);
    usbasp_sim::SelectProgrammer(1);
    ASSERT_TRUE(usbasp_sim::SetChip("ATtiny85"));
    usbasp_sim::SetFlash(0, {0x11});
    ASSERT_TRUE(usbasp_sim::SetFaults("no-target"));
    usbasp_sim::SelectProgrammer(0);
    EXPECT_EQ(usbasp_sim::ChipName(), "ATmega328P");
    EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF);

    RawUsbasp first(0), second(1), third(2);
    EXPECT_TRUE(first.Enter());
    EXPECT_FALSE(second.Enter()) << "the fault stays on its programmer";
    EXPECT_TRUE(third.Enter());
    EXPECT_EQ(third.Signature(), kAtmega328p);
    const auto log = usbasp_sim::RequestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().device, 2);
}
