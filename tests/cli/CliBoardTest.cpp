// The example firmware on the running virtual board, as a user meets it: the
// built program writes it through libusbasp-sim.so, `uart --listen` shows what
// it prints at the clock the fuses chose, `read eeprom` what it counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "hex/HexLoader.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
class CliBoard : public testing::Test
{
protected:
    void SetUp() override { dir = testenv::MakeTempDir("cli_board"); }

    int Cli(const std::string& chip, const std::string& args)
    {
        const std::string command = "cd '" + dir + "' && exec env -u USBASP_SIM_FAULT -u USBASP_SIM_TIMING" +
                                    " LD_PRELOAD='" + USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" + dir + "/" + chip +
                                    ".state' USBASP_SIM_CHIP=" + chip + " '" + CLI_PROGRAM + "' --chip " + chip +
                                    " " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        out = testenv::ReadFile(dir + "/out.txt");
        err = testenv::ReadFile(dir + "/err.txt");
        EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir, out, err;
};

std::string Hello(const std::string& mcu)
{
    return std::string(HELLO_FIRMWARE_DIR) + "/hello-" + mcu + ".hex";
}
}

TEST_F(CliBoard, HelloTalksAtItsClockGarblesAtAWrongOneAndCountsInEeprom)
{
    if (access(Hello("atmega328p").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the example firmware is built only where avr-gcc is (gcc-avr, avr-libc)";
    enum Heard { Readable, Garbled, Silent };
    const struct
    {
        const char* chip;
        const char* mcu;
        const char* lowFuse;
        Heard heard;
        const char* clock; // what a readable greeting says
    } cases[] = {
        {"ATmega328P", "atmega328p", "FF", Readable, "16000000"}, // 16 MHz crystal, as built
        {"ATmega328P", "atmega328p", "E2", Garbled, ""},             // 8 MHz RC: half the baud
        {"ATmega328P", "atmega328p", "E0", Silent, ""},              // external clock, none on the board
        {"ATtiny85", "attiny85", "E2", Readable, "8000000"},    // software UART on MISO
        {"ATtiny85", "attiny85", "E1", Garbled, ""},                 // 16 MHz PLL: twice the baud
        {"ATmega2560", "atmega2560", "FF", Readable, "16000000"},
        {"ATmega2560", "atmega2560", "E2", Garbled, ""},
    };
    std::string written;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.chip) + " low fuse " + c.lowFuse);
        if (written != c.chip)
        {
            ASSERT_EQ(Cli(c.chip, "write flash '" + Hello(c.mcu) + "'"), 0) << err;
            written = c.chip;
        }
        ASSERT_EQ(Cli(c.chip, "--force-fuses write fuses --low " + std::string(c.lowFuse)), 0) << out << err;
        ASSERT_EQ(Cli(c.chip, "uart --listen 0.4"), 0) << err;
        const std::string heard = out;
        std::smatch greeting;
        const bool greeted = std::regex_search(
            heard, greeting, std::regex("Hello from the board at ([0-9]+) Hz, start ([0-9]+)\r\n"));
        switch (c.heard)
        {
        case Readable:
        {
            ASSERT_TRUE(greeted) << heard;
            EXPECT_EQ(greeting[1], c.clock);
            // What it counted is what the programmer reads.
            ASSERT_EQ(Cli(c.chip, "read eeprom ee.hex"), 0) << err;
            std::vector<uint8_t> eeprom(4096, 0xFF);
            ASSERT_EQ(LoadHexFile(dir + "/ee.hex", eeprom.data(), eeprom.size()), HEX_LOAD_OK);
            EXPECT_EQ(std::to_string(eeprom[0] | eeprom[1] << 8), greeting[2].str());
            break;
        }
        case Garbled:
            EXPECT_FALSE(greeted) << heard;
            EXPECT_EQ(heard.find("Hello"), std::string::npos) << heard;
            // (A far slower clock sends mostly zero bytes, which the
            // console does not show; these are a factor of two off.)
            EXPECT_GT(heard.size(), 4u) << "something arrives, wrongly";
            break;
        case Silent:
            EXPECT_EQ(heard, "") << "nothing runs, and no stand-in target greets";
            break;
        }
    }
}
