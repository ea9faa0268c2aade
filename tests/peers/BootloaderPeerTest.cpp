// A real serial bootloader (Debian's arduino-core-avr) in the boot section
// of the running virtual board: avrdude writes and verifies a program through
// the board's pseudo-terminal, and avrdude over the virtual USBasp reads the
// same flash back from the state file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

extern char** environ;

namespace
{
const std::string kBootloaders = "/usr/share/arduino/hardware/arduino/avr/bootloaders";

// The flash bytes of a HEX file's data records that fall inside the part.
std::vector<int> HexBytes(const std::string& path, size_t flashSize)
{
    std::vector<int> flash(flashSize, -1);
    const std::string text = testenv::ReadFile(path);
    uint32_t base = 0;
    size_t at = 0;
    while ((at = text.find(':', at)) != std::string::npos)
    {
        auto byte = [&](size_t i) { return std::stoi(text.substr(at + 1 + 2 * i, 2), nullptr, 16); };
        const int count = byte(0), type = byte(3);
        const uint32_t offset = byte(1) << 8 | byte(2);
        if (type == 0)
            for (int i = 0; i < count; ++i)
                if (base + offset + i < flashSize)
                    flash[base + offset + i] = byte(4 + i);
        if (type == 2)
            base = (byte(4) << 8 | byte(5)) << 4;
        if (type == 4)
            base = (byte(4) << 8 | byte(5)) << 16;
        ++at;
    }
    return flash;
}
}

TEST(BootloaderPeer, AvrdudeWritesThroughTheBoardsPortAndTheUsbaspReadsItBack)
{
    const std::string missing = testenv::AvrdudeMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string bootloader = kBootloaders + "/optiboot/optiboot_atmega328.hex";
    const std::string sketch = std::string(HELLO_FIRMWARE_DIR) + "/hello-atmega328p.hex";
    if (access(bootloader.c_str(), R_OK) != 0 || access(sketch.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs arduino-core-avr and the example firmware (gcc-avr)";
    const std::string dir = testenv::MakeTempDir("bootloader");
    const std::string state = dir + "/chip.state", port = dir + "/ttyBOARD", out = dir + "/board.txt";

    // The board, as an Arduino Uno: 16 MHz crystal, 256-word boot section.
    const std::string board = "exec '" + std::string(USBASP_SIM_BOARD) + "' --chip ATmega328P --state '" + state +
                              "' --fuses FF,DE,FD --boot '" + bootloader + "' --serial '" + port + "' >'" + out +
                              "' 2>&1";
    const char* argv[] = {"sh", "-c", board.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (int i = 0; i < 500 && testenv::ReadFile(out).find("/dev/pts/") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(testenv::ReadFile(out).find("ATmega328P on /dev/pts/"), std::string::npos) << testenv::ReadFile(out);

    const std::string log = dir + "/avrdude.txt";
    const int written = std::system(("avrdude -c arduino -P '" + port + "' -b 115200 -p m328p -U flash:w:'" + sketch +
                                     "':i >'" + log + "' 2>&1")
                                        .c_str());
    EXPECT_EQ(written, 0) << testenv::ReadFile(log);
    EXPECT_NE(testenv::ReadFile(log).find("bytes of flash verified"), std::string::npos) << testenv::ReadFile(log);

    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(testenv::ReadFile(out).find("stopped, state saved"), std::string::npos) << testenv::ReadFile(out);
    EXPECT_NE(access(port.c_str(), F_OK), 0) << "the link goes with the board";

    const int read = std::system(("cd '" + dir + "' && LD_PRELOAD='" + USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" +
                                  state + "' USBASP_SIM_CHIP=ATmega328P avrdude -c usbasp -p m328p" +
                                  " -U flash:r:back.hex:i >'" + log + "' 2>&1")
                                     .c_str());
    ASSERT_EQ(read, 0) << testenv::ReadFile(log);
    const std::vector<int> back = HexBytes(dir + "/back.hex", 32768);
    for (const std::string& file : {sketch, bootloader})
    {
        SCOPED_TRACE(file);
        const std::vector<int> expected = HexBytes(file, 32768);
        size_t compared = 0;
        for (size_t a = 0; a < expected.size(); ++a)
            if (expected[a] >= 0)
            {
                ASSERT_EQ(back[a], expected[a]) << "at 0x" << std::hex << a;
                ++compared;
            }
        EXPECT_GT(compared, 400u);
    }
}
