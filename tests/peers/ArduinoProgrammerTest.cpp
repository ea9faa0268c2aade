// Our arduino programmer against a real bootloader (Debian's
// arduino-core-avr ATmegaBOOT) on the running virtual board, through the
// board's pseudo-terminal; avrdude with the same programmer is the referee.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tasks/RecordingHost.h"
#include "../tasks/TestChips.h"
#include "programmer/ArduinoBootloader.h"
#include "programmer/WiringBootloader.h"
#include "settings/Settings.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "tasks/TaskEngine.h"

extern char** environ;

namespace
{
const std::string kBootloader = "/usr/share/arduino/hardware/arduino/avr/bootloaders/atmega/ATmegaBOOT_168_diecimila.hex";

// The bytes of a HEX file's data records below `size`, the rest blank.
std::vector<uint8_t> HexImage(const std::string& path, size_t size)
{
    std::vector<uint8_t> image(FLASH_IMAGE_SIZE, 0xFF);
    const std::string text = testenv::ReadFile(path);
    uint32_t base = 0;
    for (size_t at = 0; (at = text.find(':', at)) != std::string::npos; ++at)
    {
        auto byte = [&](size_t i) { return std::stoi(text.substr(at + 1 + 2 * i, 2), nullptr, 16); };
        const int count = byte(0), type = byte(3);
        const uint32_t offset = byte(1) << 8 | byte(2);
        if (type == 0)
            for (int i = 0; i < count; ++i)
                if (base + offset + i < size)
                    image[base + offset + i] = static_cast<uint8_t>(byte(4 + i));
        if (type == 2)
            base = (byte(4) << 8 | byte(5)) << 4;
    }
    return image;
}

class ArduinoProgrammer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kBootloader.c_str(), R_OK) != 0 || access(HELLO_FIRMWARE_DIR, R_OK) != 0)
            GTEST_SKIP() << "needs arduino-core-avr and the example firmware (gcc-avr)";
        StartBoard("ATmega168", "FF,DD,F8", kBootloader, 19200);
    }

    void StartBoard(const std::string& chip, const std::string& fuses, const std::string& bootloader, int baud)
    {
        StopBoard();
        m_dir = testenv::MakeTempDir("arduino");
        m_port = m_dir + "/ttyBOARD";
        m_portUsed = false;
        const std::string out = m_dir + "/board.txt";
        const std::string board = "exec '" + std::string(USBASP_SIM_BOARD) + "' --chip " + chip + " --state '" +
                                  m_dir + "/chip.state' --fuses " + fuses + " --boot '" + bootloader + "' --serial '" +
                                  m_port + "' >'" + out + "' 2>&1";
        const char* argv[] = {"sh", "-c", board.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 500 && testenv::ReadFile(out).find("/dev/pts/") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(testenv::ReadFile(out).find("on /dev/pts/"), std::string::npos) << testenv::ReadFile(out);
        m_chip = ChipRecord(chip);
        m_prog->SetBaud(baud);
        m_settings.strProgrammerPort = m_port;
    }

    void StopBoard()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGINT);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        m_pid = 0;
    }

    void TearDown() override { StopBoard(); }

    // The board restarts into its bootloader when it sees the port closed and
    // opened again (a pty has no reset line); its loop may be busy running the
    // core for a while, so the port stays closed long enough to be seen on a
    // loaded machine before the next open.
    void LetTheBoardSeeThePortClosed()
    {
        if (m_portUsed)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        m_portUsed = true;
    }

    bool Run(uint32_t tasks)
    {
        LetTheBoardSeeThePortClosed();
        m_host = RecordingHost();
        m_req = TaskRequest();
        AimRequest(m_req, *m_prog, m_chip, m_flash.data(), m_eeprom.data(), tasks);
        TaskEngine engine(m_req, m_host, m_settings);
        return engine.Run();
    }

    // Flash through the programmer alone, without a task.
    bool ReadStraight(uint32_t address, std::vector<uint8_t>& bytes)
    {
        LetTheBoardSeeThePortClosed();
        m_prog->SetPort(m_port);
        bool ok = m_prog->Open() && m_prog->EnterProgramming();
        for (uint32_t done = 0; ok && done < bytes.size(); done += 256)
            ok = m_prog->ReadFlash(address + done, bytes.data() + done,
                                  static_cast<int>(std::min<size_t>(256, bytes.size() - done)));
        m_prog->LeaveProgramming();
        m_prog->Close();
        return ok;
    }

    bool HasLine(const std::string& line) const
    {
        for (const std::string& l : m_host.lines)
            if (l == line)
                return true;
        return false;
    }

    std::string m_dir, m_port;
    pid_t m_pid = 0;
    bool m_portUsed = false; // opened since the board started
    CAVRChip m_chip;
    ArduinoBootloader m_arduino;
    WiringBootloader m_wiring;
    ArduinoBootloader* m_prog = &m_arduino;
    Settings m_settings;
    TaskRequest m_req;
    RecordingHost m_host;
    std::vector<uint8_t> m_flash = std::vector<uint8_t>(FLASH_IMAGE_SIZE, 0xFF);
    std::vector<uint8_t> m_eeprom = std::vector<uint8_t>(EEPROM_IMAGE_SIZE, 0xFF);
};

// We write and verify; we and avrdude read back the same; the bootloader
// is where it was.
TEST_F(ArduinoProgrammer, WritesASketchThatAvrdudeReadsBackAndKeepsTheBootloader)
{
    const std::string sketch = std::string(HELLO_FIRMWARE_DIR) + "/hello-atmega168.hex";
    const std::vector<uint8_t> expected = HexImage(sketch, 16384);
    m_flash = expected;
    ASSERT_TRUE(Run(TASK_WRITE_FLASH)) << testing::PrintToString(m_host.lines);
    EXPECT_TRUE(m_req.m_bFlashVerified);
    EXPECT_TRUE(HasLine("S Found Arduino bootloader on " + m_port)) << testing::PrintToString(m_host.lines);

    // The first page and the boot section, read straight from the bootloader.
    const std::vector<uint8_t> boot = HexImage(kBootloader, 16384);
    std::vector<uint8_t> first(128), section(0x800);
    ASSERT_TRUE(ReadStraight(0, first) && ReadStraight(0x3800, section));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
    EXPECT_TRUE(std::equal(section.begin(), section.end(), boot.begin() + 0x3800));

    const std::string missing = testenv::AvrdudeMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string log = m_dir + "/avrdude.txt";
    const int verified = std::system(("avrdude -c arduino -b 19200 -P '" + m_port + "' -p m168 -U flash:v:'" +
                                      sketch + "':i >'" + log + "' 2>&1")
                                         .c_str());
    EXPECT_EQ(verified, 0) << testenv::ReadFile(log);
}

// An image reaching into the boot section is refused before the first
// page; fuses and lock are refused before the port is opened.
TEST_F(ArduinoProgrammer, RefusesWhatWouldTouchTheBootloaderOrTheFuses)
{
    m_flash[0] = 0x0C;
    m_flash[0x3900] = 0x00;
    EXPECT_FALSE(Run(TASK_WRITE_FLASH));
    EXPECT_TRUE(HasLine("E The image reaches into the boot section (0x3800 to 0x3FFF) with data up to 0x3900: "
                        "nothing was written"))
        << testing::PrintToString(m_host.lines);
    std::vector<uint8_t> first(2);
    ASSERT_TRUE(ReadStraight(0, first));
    EXPECT_EQ(first[0], 0xFF) << "nothing written";

    m_req.m_bWriteLowFuse = true;
    for (const auto& [tasks, line] : std::vector<std::pair<uint32_t, std::string>>{
             {TASK_WRITE_FUSES, "E Arduino bootloader cannot do this step: write fuses"},
             {TASK_READ_FUSES, "E Arduino bootloader cannot do this step: read fuses"},
             {TASK_ERASE_CHIP | TASK_WRITE_FLASH, "E Arduino bootloader cannot do this step: erase the chip"},
         })
    {
        m_host = RecordingHost();
        m_req = TaskRequest();
        m_req.m_bWriteLowFuse = true;
        m_req.m_pProg = m_prog;
        m_req.m_pChip = &m_chip;
        m_req.m_pFlash = m_flash.data();
        m_req.m_pEEPROM = m_eeprom.data();
        m_req.m_nTasks = tasks;
        TaskEngine engine(m_req, m_host, m_settings);
        EXPECT_FALSE(engine.Run());
        EXPECT_TRUE(HasLine(line)) << testing::PrintToString(m_host.lines);
        EXPECT_FALSE(HasLine("M Autodetecting Programmer ...")) << line;
    }
}

// ATmegaBOOT writes EEPROM; avrdude over the USBasp reads the same bytes
// from the board's chip once it is stopped.
TEST_F(ArduinoProgrammer, EEPROMThroughATmegaBootReadsBackTheSameThroughTheUsbasp)
{
    for (uint32_t a = 0; a < 100; ++a)
        m_eeprom[a] = static_cast<uint8_t>(0x40 + a);
    m_eeprom[511] = 0x5A;
    m_settings.bVerifyEEPROMWrite = true;
    ASSERT_TRUE(Run(TASK_WRITE_EEPROM)) << testing::PrintToString(m_host.lines);
    kill(m_pid, SIGINT);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;

    const std::string missing = testenv::AvrdudeMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string log = m_dir + "/avrdude.txt";
    const int read = std::system(("cd '" + m_dir + "' && LD_PRELOAD='" + USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" +
                                  m_dir + "/chip.state' USBASP_SIM_CHIP=ATmega168 avrdude -c usbasp -p m168 " +
                                  "-U eeprom:r:ee.bin:r >'" + log + "' 2>&1")
                                     .c_str());
    ASSERT_EQ(read, 0) << testenv::ReadFile(log);
    const std::string back = testenv::ReadFile(m_dir + "/ee.bin");
    ASSERT_EQ(back.size(), 512u);
    for (uint32_t a = 0; a < 512; ++a)
        ASSERT_EQ(static_cast<uint8_t>(back[a]), m_eeprom[a]) << "at " << a;
}

// Optiboot is not known to do EEPROM: refused once it has said what it is,
// before the chip is entered.
TEST_F(ArduinoProgrammer, OptibootRefusesEEPROMBeforeEnteringTheChip)
{
    StartBoard("ATmega328P", "FF,DE,FD",
               "/usr/share/arduino/hardware/arduino/avr/bootloaders/optiboot/optiboot_atmega328.hex", 115200);
    m_eeprom[0] = 0x00;
    for (const auto& [tasks, line] : std::vector<std::pair<uint32_t, std::string>>{
             {TASK_READ_EEPROM, "E Arduino bootloader cannot do this step: read EEPROM"},
             {TASK_WRITE_EEPROM, "E Arduino bootloader cannot do this step: write EEPROM"},
         })
    {
        EXPECT_FALSE(Run(tasks));
        EXPECT_TRUE(HasLine("S Found Arduino bootloader on " + m_port)) << testing::PrintToString(m_host.lines);
        EXPECT_TRUE(HasLine(line)) << testing::PrintToString(m_host.lines);
        EXPECT_FALSE(HasLine("M Powering On ...")) << testing::PrintToString(m_host.lines);
    }
}

// The console: --programmer arduino writes a sketch (no erase: the
// bootloader erases each page it writes) and refuses the fuses, non-zero.
TEST_F(ArduinoProgrammer, TheConsoleWritesThroughTheBootloaderAndRefusesFuses)
{
    const std::string out = m_dir + "/cli.txt";
    auto cli = [&](const std::string& args) {
        const int status = std::system(("'" + std::string(CLI_PROGRAM) + "' --data '" + testenv::DataDir() +
                                        "' --programmer arduino --port '" + m_port + "' --baud 19200 --chip m168 " +
                                        args + " >'" + out + "' 2>&1")
                                           .c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(cli("write flash '" + std::string(HELLO_FIRMWARE_DIR) + "/hello-atmega168.hex'"), 0)
        << testenv::ReadFile(out);
    EXPECT_NE(testenv::ReadFile(out).find("Flash Memory Verification Success"), std::string::npos)
        << testenv::ReadFile(out);
    EXPECT_NE(cli("write fuses --low FF"), 0);
    EXPECT_NE(testenv::ReadFile(out).find("Arduino bootloader cannot do this step: write fuses"), std::string::npos)
        << testenv::ReadFile(out);
}

// The port going away in the middle of a write ends the run as a failed
// programmer, saying what was left on the chip.
TEST_F(ArduinoProgrammer, APortVanishingMidWriteFails)
{
    for (uint32_t a = 0; a < 0x2000; ++a)
        m_flash[a] = static_cast<uint8_t>(a);
    m_host.onYield = nullptr;
    bool killed = false;
    auto unplug = [&] {
        if (!killed && m_host.status == "Writing Flash Memory..." && m_host.gaugeValue > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
            killed = true;
        }
    };
    m_req = TaskRequest();
    m_req.m_pProg = m_prog;
    m_req.m_pChip = &m_chip;
    m_req.m_pChips = &ChipDatabase();
    m_req.m_pFlash = m_flash.data();
    m_req.m_pEEPROM = m_eeprom.data();
    m_req.m_nTasks = TASK_WRITE_FLASH;
    m_host.onYield = unplug;
    TaskEngine engine(m_req, m_host, m_settings);
    EXPECT_FALSE(engine.Run());
    EXPECT_TRUE(killed);
    EXPECT_TRUE(HasLine("E Programmer Not Responding")) << testing::PrintToString(m_host.lines);
    EXPECT_FALSE(HasLine("S Flash Memory Written Successfully"));
}

// No board on the port and a wrong baud rate end with the port named.
TEST_F(ArduinoProgrammer, NoBoardAndAWrongBaudSayWhere)
{
    m_settings.strProgrammerPort = m_dir + "/nothing-here";
    EXPECT_FALSE(Run(TASK_READ_FLASH));
    EXPECT_TRUE(HasLine("E No answer from Arduino bootloader on " + m_dir + "/nothing-here"))
        << testing::PrintToString(m_host.lines);

    m_settings.strProgrammerPort = m_port;
    m_prog->SetBaud(115200);
    EXPECT_FALSE(Run(TASK_READ_FLASH));
    EXPECT_TRUE(HasLine("E No answer from Arduino bootloader on " + m_port)) << testing::PrintToString(m_host.lines);
}

// The STK500v2 bootloader of the ATmega2560, through our wiring programmer.
class WiringProgrammer : public ArduinoProgrammer
{
protected:
    const std::string kStk500v2 = "/usr/share/arduino/hardware/arduino/avr/bootloaders/stk500v2/stk500boot_v2_mega2560.hex";

    void SetUp() override
    {
        if (access(kStk500v2.c_str(), R_OK) != 0 || access(HELLO_FIRMWARE_DIR, R_OK) != 0)
            GTEST_SKIP() << "needs arduino-core-avr and the example firmware (gcc-avr)";
        m_prog = &m_wiring;
        StartBoard("ATmega2560", "FF,D8,FD", kStk500v2, 115200);
    }
};

// We write and verify; the first page, and the boot section beyond 128 KiB
// (the extended address), read back straight; avrdude verifies the same.
// EEPROM goes through the bootloader and the USBasp reads the same bytes.
TEST_F(WiringProgrammer, WritesASketchAndEEPROMThatOthersReadBack)
{
    const std::string sketch = std::string(HELLO_FIRMWARE_DIR) + "/hello-atmega2560.hex";
    const std::vector<uint8_t> expected = HexImage(sketch, 262144);
    m_flash = expected;
    ASSERT_TRUE(Run(TASK_WRITE_FLASH)) << testing::PrintToString(m_host.lines);
    EXPECT_TRUE(m_req.m_bFlashVerified);
    EXPECT_TRUE(HasLine("S Found STK500v2 bootloader on " + m_port)) << testing::PrintToString(m_host.lines);

    const std::vector<uint8_t> boot = HexImage(kStk500v2, 262144);
    std::vector<uint8_t> first(256), section(0x2000);
    ASSERT_TRUE(ReadStraight(0, first) && ReadStraight(0x3E000, section));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
    EXPECT_TRUE(std::equal(section.begin(), section.end(), boot.begin() + 0x3E000));

    for (uint32_t a = 0; a < 300; ++a)
        m_eeprom[a] = static_cast<uint8_t>(0x21 + a);
    m_eeprom[4095] = 0x5A;
    m_settings.bVerifyEEPROMWrite = true;
    ASSERT_TRUE(Run(TASK_WRITE_EEPROM)) << testing::PrintToString(m_host.lines);

    const std::string missing = testenv::AvrdudeMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string log = m_dir + "/avrdude.txt";
    const int verified = std::system(("avrdude -c wiring -b 115200 -D -P '" + m_port + "' -p m2560 -U flash:v:'" +
                                      sketch + "':i >'" + log + "' 2>&1")
                                         .c_str());
    EXPECT_EQ(verified, 0) << testenv::ReadFile(log);

    StopBoard();
    const int read = std::system(("cd '" + m_dir + "' && LD_PRELOAD='" + USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" +
                                  m_dir + "/chip.state' USBASP_SIM_CHIP=ATmega2560 avrdude -c usbasp -p m2560 " +
                                  "-U eeprom:r:ee.bin:r >'" + log + "' 2>&1")
                                     .c_str());
    ASSERT_EQ(read, 0) << testenv::ReadFile(log);
    const std::string back = testenv::ReadFile(m_dir + "/ee.bin");
    ASSERT_EQ(back.size(), 4096u);
    for (uint32_t a = 0; a < 4096; ++a)
        ASSERT_EQ(static_cast<uint8_t>(back[a]), m_eeprom[a]) << "at " << a;
}

// The boot section's 8 KiB are kept with nothing written; fuses and erase
// are refused before the port is opened.
TEST_F(WiringProgrammer, RefusesWhatWouldTouchTheBootloaderOrTheFuses)
{
    m_flash[0] = 0x0C;
    m_flash[0x3E100] = 0x00;
    EXPECT_FALSE(Run(TASK_WRITE_FLASH));
    EXPECT_TRUE(HasLine("E The image reaches into the boot section (0x3E000 to 0x3FFFF) with data up to 0x3E100: "
                        "nothing was written"))
        << testing::PrintToString(m_host.lines);
    std::vector<uint8_t> first(2);
    ASSERT_TRUE(ReadStraight(0, first));
    EXPECT_EQ(first[0], 0xFF) << "nothing written";

    for (const auto& [tasks, line] : std::vector<std::pair<uint32_t, std::string>>{
             {TASK_WRITE_FUSES, "E STK500v2 bootloader cannot do this step: write fuses"},
             {TASK_ERASE_CHIP | TASK_WRITE_FLASH, "E STK500v2 bootloader cannot do this step: erase the chip"},
         })
    {
        m_host = RecordingHost();
        m_req = TaskRequest();
        m_req.m_bWriteLowFuse = true;
        AimRequest(m_req, *m_prog, m_chip, m_flash.data(), m_eeprom.data(), tasks);
        TaskEngine engine(m_req, m_host, m_settings);
        EXPECT_FALSE(engine.Run());
        EXPECT_TRUE(HasLine(line)) << testing::PrintToString(m_host.lines);
        EXPECT_FALSE(HasLine("M Autodetecting Programmer ...")) << line;
    }
}

// The console: --programmer wiring at its default baud rate writes a sketch.
TEST_F(WiringProgrammer, TheConsoleWritesThroughTheBootloader)
{
    const std::string out = m_dir + "/cli.txt";
    const int status = std::system(("'" + std::string(CLI_PROGRAM) + "' --data '" + testenv::DataDir() +
                                    "' --programmer wiring --port '" + m_port + "' --chip m2560 write flash '" +
                                    HELLO_FIRMWARE_DIR + "/hello-atmega2560.hex' >'" + out + "' 2>&1")
                                       .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << testenv::ReadFile(out);
    EXPECT_NE(testenv::ReadFile(out).find("Flash Memory Verification Success"), std::string::npos)
        << testenv::ReadFile(out);
}

// A wrong baud rate ends with the bootloader and the port named.
TEST_F(WiringProgrammer, AWrongBaudSaysWhere)
{
    m_prog->SetBaud(57600);
    EXPECT_FALSE(Run(TASK_READ_FLASH));
    EXPECT_TRUE(HasLine("E No answer from STK500v2 bootloader on " + m_port)) << testing::PrintToString(m_host.lines);
}
} // namespace
