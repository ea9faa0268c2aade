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

#include <fcntl.h>
#include <spawn.h>
#include <termios.h>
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

namespace
{
// What the board's port says within a few seconds of being opened at 9600
// baud (opening it resets the board, the bootloader waits, then the program runs).
std::string ListenAfterReset(const std::string& port, const std::string& until)
{
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "cannot open " + port;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    std::string heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            heard.append(buffer, static_cast<size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
    return heard;
}
}

TEST(BootloaderPeer, AvrdudeWritesThroughTheBoardsPortTheProgramRunsAndTheUsbaspReadsItBack)
{
    const std::string missing = testenv::AvrdudeMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    if (access(kBootloaders.c_str(), R_OK) != 0 || access(HELLO_FIRMWARE_DIR, R_OK) != 0)
        GTEST_SKIP() << "needs arduino-core-avr and the example firmware (gcc-avr)";
    const struct
    {
        const char* chip;
        const char* part;
        size_t flashSize;
        const char* fuses;      // as the Arduino board ships
        const char* bootloader;
        const char* programmer; // avrdude's, as the Arduino IDE calls it
        const char* sketch;
        bool runs;
    } cases[] = {
        // Debian's build of Optiboot is 532 bytes: its last 20 lie past the
        // end of flash, so it never turns its watchdog off when it starts the
        // program, which then restarts every 16 ms (on silicon too). Writing
        // and verifying through it works.
        {"ATmega328P", "m328p", 32768, "FF,DE,FD", "optiboot/optiboot_atmega328.hex", "-c arduino -b 115200",
         "hello-atmega328p.hex", false},
        {"ATmega168", "m168", 16384, "FF,DD,F8", "atmega/ATmegaBOOT_168_diecimila.hex", "-c arduino -b 19200",
         "hello-atmega168.hex", true},
        {"ATmega2560", "m2560", 262144, "FF,D8,FD", "stk500v2/stk500boot_v2_mega2560.hex", "-c wiring -b 115200 -D",
         "hello-atmega2560.hex", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chip);
        const std::string dir = testenv::MakeTempDir("bootloader");
        const std::string state = dir + "/chip.state", port = dir + "/ttyBOARD", out = dir + "/board.txt";
        const std::string bootloader = kBootloaders + "/" + c.bootloader;
        const std::string sketch = std::string(HELLO_FIRMWARE_DIR) + "/" + c.sketch;

        const std::string board = "exec '" + std::string(USBASP_SIM_BOARD) + "' --chip " + c.chip + " --state '" +
                                  state + "' --fuses " + c.fuses + " --boot '" + bootloader + "' --serial '" + port +
                                  "' >'" + out + "' 2>&1";
        const char* argv[] = {"sh", "-c", board.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 500 && testenv::ReadFile(out).find("/dev/pts/") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(testenv::ReadFile(out).find(std::string(c.chip) + " on /dev/pts/"), std::string::npos)
            << testenv::ReadFile(out);

        const std::string log = dir + "/avrdude.txt";
        const int written = std::system(("avrdude " + std::string(c.programmer) + " -P '" + port + "' -p " + c.part +
                                         " -U flash:w:'" + sketch + "':i >'" + log + "' 2>&1")
                                            .c_str());
        EXPECT_EQ(written, 0) << testenv::ReadFile(log);
        EXPECT_NE(testenv::ReadFile(log).find("bytes of flash verified"), std::string::npos)
            << testenv::ReadFile(log);
        if (c.runs)
        {
            const std::string greeting = "Hello from the board at 16000000 Hz";
            EXPECT_NE(ListenAfterReset(port, greeting).find(greeting), std::string::npos);
        }

        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(testenv::ReadFile(out).find("stopped, state saved"), std::string::npos) << testenv::ReadFile(out);
        EXPECT_NE(access(port.c_str(), F_OK), 0) << "the link goes with the board";

        const int read = std::system(("cd '" + dir + "' && LD_PRELOAD='" + USBASP_SIM_LIBRARY +
                                      "' USBASP_SIM_STATE='" + state + "' USBASP_SIM_CHIP=" + c.chip +
                                      " avrdude -c usbasp -p " + c.part + " -U flash:r:back.hex:i >'" + log +
                                      "' 2>&1")
                                         .c_str());
        ASSERT_EQ(read, 0) << testenv::ReadFile(log);
        const std::vector<int> back = HexBytes(dir + "/back.hex", c.flashSize);
        for (const std::string& file : {sketch, bootloader})
        {
            SCOPED_TRACE(file);
            const std::vector<int> expected = HexBytes(file, c.flashSize);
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
}
