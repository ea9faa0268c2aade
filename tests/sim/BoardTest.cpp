// The running virtual board: its clock and start address from the fuses,
// the serial line a baud mismatch garbles, and real firmware (built here by
// avr-gcc) run by the core, held and restarted by the programmer.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreClock.h"
#include "Parts.h"
#include "RawUsbasp.h"
#include "UartLine.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

using usbasp_sim::FuseByte;

namespace
{
const usbasp_sim::Part& PartNamed(const char* name)
{
    const usbasp_sim::Part* part = usbasp_sim::FindPart(name);
    EXPECT_NE(part, nullptr) << name;
    return part ? *part : usbasp_sim::DefaultPart();
}
}

TEST(CoreClock, FusesChooseTheFrequencyOrNone)
{
    const usbasp_sim::Oscillator crystal;                   // 16 MHz, the default
    const usbasp_sim::Oscillator module{12e6, true};        // an external clock
    const struct
    {
        const char* part;
        uint8_t low, high;
        const usbasp_sim::Oscillator& board;
        double hz;
    } cases[] = {
        {"ATmega328P", 0x62, 0xD9, crystal, 1e6},      // factory: 8 MHz RC / 8
        {"ATmega328P", 0xE2, 0xD9, crystal, 8e6},
        {"ATmega328P", 0xE3, 0xD9, crystal, 128e3},
        {"ATmega328P", 0xFF, 0xD9, crystal, 16e6},
        {"ATmega328P", 0x7F, 0xD9, crystal, 2e6},      // crystal, CKDIV8
        {"ATmega328P", 0xE4, 0xD9, crystal, 32768},    // watch crystal
        {"ATmega328P", 0xE0, 0xD9, crystal, 0},        // external clock, none fitted
        {"ATmega328P", 0xE0, 0xD9, module, 12e6},
        {"ATmega328P", 0xE1, 0xD9, crystal, 0},        // reserved
        {"ATmega8", 0xE1, 0xD9, crystal, 1e6},
        {"ATmega8", 0xE4, 0xD9, crystal, 8e6},
        {"ATmega8", 0xEF, 0xD9, crystal, 0},           // 16 MHz crystal without CKOPT
        {"ATmega8", 0xEF, 0xC9, crystal, 16e6},        // with CKOPT
        {"ATmega8", 0xE6, 0xD9, crystal, 0},           // external RC
        {"ATtiny85", 0xE1, 0xDF, crystal, 16e6},       // PLL
        {"ATtiny85", 0x62, 0xDF, crystal, 1e6},
        {"ATtiny13", 0x6A, 0xFF, crystal, 1.2e6},      // 9.6 MHz / 8
        {"ATtiny2313", 0xE4, 0xDF, crystal, 8e6},
        {"ATtiny2313", 0x64, 0xDF, crystal, 1e6},
        {"ATmega2560", 0xFF, 0xD9, crystal, 16e6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.part) + " low " + std::to_string(c.low) + " high " + std::to_string(c.high));
        EXPECT_EQ(usbasp_sim::CoreClockHz(PartNamed(c.part), {c.low, c.high, 0xFF}, c.board), c.hz);
    }
}

TEST(CoreClock, SutGivesTheStartUpDelay)
{
    EXPECT_EQ(usbasp_sim::StartUpSeconds(PartNamed("ATmega328P"), {0x62, 0xD9, 0xFF}), 65e-3); // factory
    EXPECT_EQ(usbasp_sim::StartUpSeconds(PartNamed("ATmega328P"), {0xD2, 0xD9, 0xFF}), 4.1e-3);
    EXPECT_EQ(usbasp_sim::StartUpSeconds(PartNamed("ATmega328P"), {0xC2, 0xD9, 0xFF}), 0);
    EXPECT_EQ(usbasp_sim::StartUpSeconds(PartNamed("ATtiny13"), {0x6A, 0xFF, 0xFF}), 65e-3); // bits 3..2
    EXPECT_EQ(usbasp_sim::StartUpSeconds(PartNamed("ATtiny13"), {0x62, 0xFF, 0xFF}), 0);
}

TEST(CoreClock, BootrstStartsAtTheBootSectionItsSizeChooses)
{
    const struct
    {
        const char* part;
        uint8_t high, ext;
        uint32_t address;
    } cases[] = {
        {"ATmega328P", 0xD9, 0xFF, 0},         // BOOTRST unprogrammed
        {"ATmega328P", 0xDE, 0xFF, 0x7E00},    // 256 words, where Optiboot lives
        {"ATmega328P", 0xD8, 0xFF, 0x7000},    // 2048 words
        {"ATmega168", 0xDF, 0xF8, 0x3800},     // BOOTRST in the extended fuse
        {"ATmega168", 0xDE, 0xF9, 0},
        {"ATmega2560", 0xD8, 0xFF, 0x3E000},
        {"ATmega8", 0xDC, 0xFF, 0x1E00},     // BOOTSZ 10: 256 words
        {"ATtiny85", 0xDE, 0xFE, 0},           // no boot section
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(usbasp_sim::ResetAddress(PartNamed(c.part), {0x62, c.high, c.ext}), c.address);
    }
}

TEST(UartLine, ABaudOffByMoreThanAFewPercentGarbles)
{
    const std::string text = "Hello, board! 0123456789 ~\x7f\x80\xff";
    const struct
    {
        double receiverRatio;
        bool readable;
    } cases[] = {{1.0, true}, {1.03, true}, {0.97, true}, {1.07, false}, {0.93, false}, {2.0, false}, {0.5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.receiverRatio);
        usbasp_sim::UartLine line;
        for (char ch : text)
            line.Send(0.001, static_cast<uint8_t>(ch), 9600); // written at once: back to back
        const std::string got = line.Receive(line.FreeAt() + 0.01, 9600 * c.receiverRatio);
        EXPECT_EQ(got == text, c.readable) << got;
    }
}

TEST(UartLine, ReceivesOnlyWholeFramesAndSoftwareEdges)
{
    usbasp_sim::UartLine line;
    const double bit = 1 / 9600.0;
    line.Send(0, 'A', 9600);
    EXPECT_EQ(line.Receive(9 * bit, 9600), "") << "the stop bit is not sampled yet";
    EXPECT_EQ(line.Receive(10 * bit, 9600), "A");
    EXPECT_EQ(line.Receive(1, 9600), "") << "taken once";

    // 'U' (0x55) bit-banged by a pin: low start, then LSB first.
    const double t0 = 1;
    for (int i = 0; i < 10; ++i)
        line.Edge(t0 + i * bit, i == 0 ? false : i == 9 ? true : ((0x55 >> (i - 1)) & 1) != 0);
    EXPECT_EQ(line.Receive(t0 + 10 * bit, 9600), "U");
}

namespace
{
// A small firmware built by avr-gcc for the part, as a raw image to load at
// its start address (0, or a boot section given by flags).
std::vector<uint8_t> BuildFirmware(const std::string& mcu, const std::string& source, const std::string& flags)
{
    const std::string dir = testenv::MakeTempDir("board_fw");
    std::ofstream(dir + "/fw.c") << source;
    const std::string command = "avr-gcc -mmcu=" + mcu + " -Os -DF_CPU=1000000UL " + flags + " -o '" + dir +
                                "/fw.elf' '" + dir + "/fw.c' && avr-objcopy -O binary -j .text -j .data '" + dir +
                                "/fw.elf' '" + dir + "/fw.bin'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream bin(dir + "/fw.bin", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
}

// Counts its starts in EEPROM byte 0 and leaves MARK in byte 1; with
// WATCHDOG it lets the watchdog reset it every 15 ms.
const char kCounter[] = R"(
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/wdt.h>
int main(void)
{
    MCUSR = 0;
    wdt_disable();
    uint8_t n = eeprom_read_byte((uint8_t*)0);
    eeprom_write_byte((uint8_t*)0, n == 0xFF ? 1 : n + 1);
    eeprom_write_byte((uint8_t*)1, MARK);
#ifdef WATCHDOG
    wdt_enable(WDTO_15MS);
#endif
    for (;;)
    {
    }
}
)";

// From the boot section: fills the flash page at 0x100 with 0x5A.
const char kSelfProgramming[] = R"(
#include <avr/boot.h>
#include <avr/eeprom.h>
int main(void)
{
    boot_page_erase(0x100);
    boot_spm_busy_wait();
    for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2)
        boot_page_fill(0x100 + i, 0x5A5A);
    boot_page_write(0x100);
    boot_spm_busy_wait();
    boot_rww_enable();
    eeprom_write_byte((uint8_t*)1, 0xB0);
    for (;;)
    {
    }
}
)";

constexpr uint32_t kBoot328 = 0x7E00; // BOOTSZ 11

class Board : public SimTest
{
protected:
    void SetUp() override
    {
        if (!testenv::HaveTool("avr-gcc") || !testenv::HaveTool("avr-objcopy"))
            GTEST_SKIP() << "avr-gcc and avr-objcopy (gcc-avr, binutils-avr) are not installed";
        SimTest::SetUp();
        usbasp_sim::SetStateFile("");
    }

    static std::vector<uint8_t> Counter(uint8_t mark, const std::string& flags = "")
    {
        return BuildFirmware("atmega328p", kCounter, "-DMARK=" + std::to_string(mark) + " " + flags);
    }
    static std::string BootFlags() { return "-Wl,--section-start=.text=0x7E00"; }

    static uint8_t Ee(size_t address) { return usbasp_sim::Eeprom()[address]; }
};
}

TEST_F(Board, RunsFromResetAndProgrammingHoldsIt)
{
    usbasp_sim::SetFlash(0, Counter(0xA0));
    usbasp_sim::RunBoard(0.06);
    EXPECT_EQ(Ee(0), 0xFF) << "still in its 65 ms start-up delay";
    usbasp_sim::RunBoard(0.04);
    EXPECT_EQ(Ee(0), 1);
    EXPECT_EQ(Ee(1), 0xA0);
    EXPECT_EQ(usbasp_sim::BoardClockHz(), 1e6) << "factory fuses: 8 MHz RC divided by 8";

    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usbasp_sim::RunBoard(0.1);
    EXPECT_EQ(usbasp_sim::BoardClockHz(), 0) << "RESET held";
    EXPECT_EQ(usb.Transmit(0xA0, 0x00, 0x00, 0x00), 1) << "what the firmware wrote, read by the programmer";

    usb.In(2); // power off: RESET released, the chip starts again
    usbasp_sim::RunBoard(0.1);
    EXPECT_EQ(Ee(0), 2);
}

TEST_F(Board, BootrstChoosesTheStartFromTheNextReset)
{
    usbasp_sim::SetFlash(0, Counter(0xA0));
    usbasp_sim::SetFlash(kBoot328, Counter(0xB0, BootFlags()));
    usbasp_sim::RunBoard(0.1);
    EXPECT_EQ(Ee(1), 0xA0);

    usbasp_sim::SetFuse(FuseByte::High, 0xDE); // BOOTRST, 256 words
    usbasp_sim::RunBoard(0.1);
    EXPECT_EQ(Ee(0), 1) << "a fuse takes effect at reset";

    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    usb.In(2);
    usbasp_sim::RunBoard(0.1);
    EXPECT_EQ(Ee(0), 2);
    EXPECT_EQ(Ee(1), 0xB0);
}

TEST_F(Board, AWatchdogResetRestartsAtTheSameStart)
{
    usbasp_sim::SetFlash(0, Counter(0xA0));
    usbasp_sim::SetFlash(kBoot328, Counter(0xB0, "-DWATCHDOG " + BootFlags()));
    usbasp_sim::SetFuse(FuseByte::High, 0xDE);
    usbasp_sim::RunBoard(0.165); // 65 ms start-up, then about one start every 16 ms
    EXPECT_GE(Ee(0), 4);
    EXPECT_LE(Ee(0), 10);
    EXPECT_EQ(Ee(1), 0xB0);
}

TEST_F(Board, FirmwareWritesAreWhatTheProgrammerAndTheStateFileKeep)
{
    const std::string state = testenv::MakeTempDir("board_state") + "/chip.state";
    usbasp_sim::SetStateFile(state);
    usbasp_sim::SetFlash(kBoot328, BuildFirmware("atmega328p", kSelfProgramming, BootFlags()));
    usbasp_sim::SetFuse(FuseByte::High, 0xDE);
    usbasp_sim::RunBoard(0.1);
    ASSERT_EQ(Ee(1), 0xB0) << "the boot loader ran";
    EXPECT_EQ(usbasp_sim::Flash()[0x100], 0x5A);
    EXPECT_EQ(usbasp_sim::Flash()[0x17F], 0x5A);
    EXPECT_EQ(usbasp_sim::Flash()[0x180], 0xFF) << "one page";
    {
        RawUsbasp usb;
        ASSERT_TRUE(usb.Enter());
        EXPECT_EQ(usb.In(4, 0x100, 0, 4), Bytes(4, 0x5A, 0));
        usb.In(2);
    }
    usbasp_sim::FlushState();
    usbasp_sim::Reset();
    usbasp_sim::SetStateFile(state);
    EXPECT_EQ(usbasp_sim::Flash()[0x100], 0x5A);
}

TEST_F(Board, AStateFileRunsInOneProcessAtATime)
{
    const std::string dir = testenv::MakeTempDir("board_lock");
    usbasp_sim::SetStateFile(dir + "/chip.state");
    usbasp_sim::SetFlash(0, Counter(0xA0));
    usbasp_sim::RunBoard(0.1);
    ASSERT_GT(usbasp_sim::BoardClockHz(), 0);
    usbasp_sim::FlushState();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (!std::freopen((dir + "/err.txt").c_str(), "w", stderr))
            _exit(2);
        usbasp_sim::Reset();
        usbasp_sim::SetStateFile(dir + "/chip.state");
        usbasp_sim::RunBoard(0.01);
        std::fflush(stderr);
        _exit(usbasp_sim::BoardClockHz() == 0 && usbasp_sim::Eeprom()[0] == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process ran the chip";
    EXPECT_NE(testenv::ReadFile(dir + "/err.txt").find("is run by process " + std::to_string(getpid())),
              std::string::npos)
        << testenv::ReadFile(dir + "/err.txt");

    usbasp_sim::Reset(); // lets go of it
    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0)
    {
        usbasp_sim::Reset();
        usbasp_sim::SetStateFile(dir + "/chip.state");
        usbasp_sim::RunBoard(0.01);
        _exit(usbasp_sim::BoardClockHz() > 0 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "free again once the first let go";
}

TEST_F(Board, TheBridgeCarriesTheFirmwaresUartBothWays)
{
    const std::string hello = testenv::TestDir() + "/../examples/hello/hello.c";
    std::ifstream file(hello);
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty()) << hello;
    usbasp_sim::SetFlash(0, BuildFirmware("atmega328p", source, "-UF_CPU -DF_CPU=16000000UL"));
    usbasp_sim::SetFuse(FuseByte::Low, 0xFF); // 16 MHz crystal

    RawUsbasp usb;
    usb.Out(0x40, {});
    usbasp_sim::RunBoard(0.2);
    auto take = [&usb] {
        std::string text;
        for (int waiting; (waiting = usb.In(0x43, 0, 0, 1).at(0)) > 0;)
        {
            const auto bytes = usb.In(0x44, 0, 0, waiting);
            text.append(bytes.begin(), bytes.end());
        }
        return text;
    };
    EXPECT_EQ(take(), "Hello from the board at 16000000 Hz, start 1\r\n");
    usb.Out(0x42, {'p', 'i', 'n', 'g'});
    usbasp_sim::RunBoard(0.02);
    EXPECT_EQ(take(), "ping");
    EXPECT_EQ(usbasp_sim::UartReceived(), "ping");
}

TEST_F(Board, APartWithoutACoreKeepsItsMemoriesAndSaysSoOnce)
{
    ASSERT_TRUE(usbasp_sim::SetChip("AT90CAN128"));
    usbasp_sim::SetFlash(0, {0x0C, 0x94, 0x00, 0x00});
    testing::internal::CaptureStderr();
    usbasp_sim::RunBoard(0.1);
    usbasp_sim::RestartBoard();
    usbasp_sim::RunBoard(0.1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usbasp_sim::BoardClockHz(), 0);
    EXPECT_EQ(usbasp_sim::Flash()[1], 0x94);
    const std::string text = "no processor core for AT90CAN128";
    ASSERT_NE(said.find(text), std::string::npos) << said;
    EXPECT_EQ(said.find(text, said.find(text) + 1), std::string::npos) << "once: " << said;
}
