// The console front end as a user runs it: the built program in a child
// process, talking to the virtual USBasp through libusbasp-sim.so, with the
// simulated chip kept in a state file between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/confbase.h>
#include <wx/filename.h>

#include "frame/ChipDatabase.h"
#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "misc/FileNames.h"
#include "settings/ConfigStore.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
using testenv::ReadFile;
using testenv::WriteFile;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// The program's chip selection, as the main window stores it.
void SelectChipInProgram(const std::string& name)
{
    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
    for (size_t i = 0; i < chips.GetCount(); ++i)
        if (chips[i].m_strName == name)
        {
            std::unique_ptr<wxConfigBase> store = OpenConfigStore();
            store->Write("/State/SelectedChip", static_cast<long>(i));
            return;
        }
    FAIL() << name << " is not in the chip database";
}

class CliSim : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = testenv::MakeTempDir("cli");
        SelectChipInProgram("ATmega8");
    }

    // Runs the program in `dir` with the arguments; returns its exit status
    // and leaves its output in `out` and `err`.
    int Cli(const std::string& args, const std::string& environment = "")
    {
        const std::string command = "cd '" + dir + "' && env -u USBASP_SIM_FAULT -u USBASP_SIM_TIMING" +
                                    " LD_PRELOAD='" + USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" + dir +
                                    "/chip.state' USBASP_SIM_CHIP=ATmega328P " + environment + " '" +
                                    CLI_PROGRAM + "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        out = ReadFile(dir + "/out.txt");
        err = ReadFile(dir + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<uint8_t> LoadImage(const std::string& file, uint32_t size)
    {
        std::vector<uint8_t> image(size);
        EXPECT_EQ(LoadHexFile(dir + "/" + file, image.data(), size), HEX_LOAD_OK) << file;
        return image;
    }

    std::string dir, out, err;
};
}

TEST_F(CliSim, WrittenMemoriesReadBackEqual)
{
    // Flash with blank pages between data, EEPROM full.
    std::vector<uint8_t> flash = Pattern(0x8000, 1);
    std::fill(flash.begin() + 0x1000, flash.begin() + 0x6000, 0xFF);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x8000));
    const std::vector<uint8_t> eeprom = Pattern(1024, 2);
    ASSERT_TRUE(SaveHexFile(dir + "/data.eep", eeprom.data(), 1024));

    ASSERT_EQ(Cli("--chip ATmega328P write flash fw.hex"), 0) << err;
    EXPECT_NE(out.find("Found: ATmega328P\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Flash Memory Verification Success\n"), std::string::npos) << out;
    ASSERT_EQ(Cli("--chip ATmega328P write eeprom data.eep"), 0) << err;

    ASSERT_EQ(Cli("--chip ATmega328P --quiet read flash back.hex"), 0) << err;
    EXPECT_EQ(out, "") << "--quiet prints no log lines";
    ASSERT_EQ(Cli("--chip ATmega328P read eeprom back.eep"), 0) << err;
    EXPECT_EQ(LoadImage("back.hex", 0x8000), flash);
    EXPECT_EQ(LoadImage("back.eep", 1024), eeprom);
}

TEST_F(CliSim, FusesWrittenAreReadBack)
{
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low E2 --high d9 --ext FD"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 45), "low         E2\nhigh        D9\nextended    FD\n") << out;
    EXPECT_NE(out.find("lock        FF\ncalibration "), std::string::npos) << out;
}

// Programming RSTDISBL (factory default: unprogrammed) is refused before the
// programmer is opened, unless forced.
TEST_F(CliSim, LockOutFuseWritesNeedForce)
{
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low E2"), 0) << err;
    EXPECT_EQ(Cli("--chip ATmega328P write fuses --low E2 --high 59", "USBASP_SIM_STATS=stats.json"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: not written: programming RSTDISBL (high fuse bit 7) turns the RESET pin into "
                   "an I/O pin and ends ISP programming (--force writes it anyway)\n");
    EXPECT_EQ(out, "");
    const std::string stats = ReadFile(dir + "/stats.json");
    EXPECT_TRUE(stats.empty() || stats.rfind("{\"transfers\": 0,", 0) == 0) << "no USB request: " << stats;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 30), "low         E2\nhigh        D9\n") << "nothing was written";

    EXPECT_EQ(Cli("--chip ATmega328P write fuses --high 3F"), 2);
    EXPECT_NE(err.find("RSTDISBL"), std::string::npos);
    EXPECT_NE(err.find("programming DWEN (high fuse bit 6)"), std::string::npos) << err;
    EXPECT_NE(err.find("unprogramming SPIEN (high fuse bit 5)"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line";

    ASSERT_EQ(Cli("--chip ATmega328P --force write fuses --high 59"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 30), "low         E2\nhigh        59\n");
}

TEST_F(CliSim, FusesListsTheBitsAndWarnsWithoutAChip)
{
    ASSERT_EQ(Cli("--chip ATtiny13 fuses --low 6A --high FE", "USBASP_SIM_FAULT=no-device"), 0) << err;
    EXPECT_NE(out.find("low fuse 6A\n  bit 7  SPIEN         programmed    "), std::string::npos) << out;
    EXPECT_NE(out.find("  bit 4  CKDIV8        programmed    "), std::string::npos) << out;
    EXPECT_NE(out.find("  bit 0  CKSEL0        programmed    "), std::string::npos) << out;
    EXPECT_NE(out.find("high fuse FE\n  bit 7  UNIMPLEMENTED unused        "), std::string::npos) << out;
    EXPECT_NE(out.find("  bit 0  RSTDISBL      programmed    "), std::string::npos) << out;
    EXPECT_NE(out.find("\nwarning: programming RSTDISBL (high fuse bit 0) turns the RESET pin into an I/O pin"),
              std::string::npos)
        << out;

    ASSERT_EQ(Cli("--chip ATmega328P fuses --ext 05"), 0) << err;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    EXPECT_EQ(Cli("--chip ATtiny13 fuses --ext FF"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: ATtiny13 has no extended fuse\n");
}

// The clock the values select is listed; a crystal needs --force to be written.
TEST_F(CliSim, FusesNamesTheClockAndACrystalNeedsForce)
{
    ASSERT_EQ(Cli("--chip ATmega328P fuses --low FF", "USBASP_SIM_FAULT=no-device"), 0) << err;
    EXPECT_NE(out.find("\nClock: External Crystal Oscillator, 8.0 MHz and up, start-up 16384 CK/14 CK + 65 ms\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nwarning: the clock bits select External Crystal Oscillator, which needs parts outside "
                       "the chip\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(Cli("--chip ATtiny13 fuses --low 6A"), 0) << err;
    EXPECT_NE(out.find("\nClock: Internal RC Oscillator, 9.6 MHz, start-up 14 CK + 64 ms\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;

    EXPECT_EQ(Cli("--chip ATmega328P write fuses --low FF"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: not written: the clock bits select External Crystal Oscillator, which needs "
                   "parts outside the chip (--force writes it anyway)\n");
    ASSERT_EQ(Cli("--chip ATmega328P --force write fuses --low FF"), 0) << err;
}

TEST_F(CliSim, DefaultChipIsTheProgramsAndAWrongSignatureStops)
{
    // The program has an ATmega8 selected; the socket holds an ATmega328P.
    EXPECT_EQ(Cli("erase"), 1);
    EXPECT_NE(out.find("ATmega8 Not Found\n"), std::string::npos) << out;
    EXPECT_EQ(err, "vornix-avr-cli: ATmega8 does not match the chip's signature (use --force to go on)\n");
    EXPECT_EQ(out.find("Erasing Chip"), std::string::npos) << out;

    EXPECT_EQ(Cli("--force erase"), 0) << err;
    EXPECT_NE(out.find("Continuing with user's permission\nErasing Chip ...\n"), std::string::npos) << out;

    SelectChipInProgram("ATmega328P");
    EXPECT_EQ(Cli("--quiet erase"), 0) << err;
}

// Without --chip and without a chip selected in the program, the chip on
// the programmer is asked for its signature; the first record carrying it is
// taken, and the log says which.
TEST_F(CliSim, WithoutAChoiceTheChipIsDetected)
{
    OpenConfigStore()->DeleteEntry("/State/SelectedChip");

    ASSERT_EQ(Cli("erase"), 0) << err;
    EXPECT_NE(out.find("Signature 1E 95 0F: ATmega328P\nChip detected: ATmega328P\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Found: ATmega328P\nErasing Chip ...\n"), std::string::npos) << out;

    ASSERT_EQ(Cli("read fuses", "USBASP_SIM_CHIP=ATmega8 USBASP_SIM_STATE='" + dir + "/m8.state'"), 0) << err;
    EXPECT_NE(out.find("Signature 1E 93 07: ATmega8, ATmega8A\n"
                       "Chip detected: ATmega8 (the first of 2 chips with this signature)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Found: ATmega8\n"), std::string::npos) << out;

    EXPECT_EQ(Cli("erase", "USBASP_SIM_FAULT=no-device"), 1);
    EXPECT_EQ(err, "vornix-avr-cli: No Supported Programmer Found\n");
}

TEST_F(CliSim, ExitStatusAndReasonOfFailures)
{
    WriteFile(dir + "/corrupt.hex", ":0300300002337A1F\n:00000001FF\n");
    WriteFile(dir + "/big.hex", ":020000040001F9\n:0100000001FE\n:00000001FF\n");
    WriteFile(dir + "/ok.hex", ":0100000001FE\n:00000001FF\n");
    const struct
    {
        const char* args;
        const char* environment;
        int status;
        const char* lastErrorLine;
    } cases[] = {
        {"--chip ATmega328P write flash missing.hex", "", 2, "vornix-avr-cli: missing.hex: Hex File NOT Found !"},
        {"--chip ATmega328P write flash corrupt.hex", "", 2, "vornix-avr-cli: corrupt.hex: Corrupt HEX file"},
        {"--chip ATmega328P write flash big.hex", "", 2,
         "vornix-avr-cli: big.hex: This HEX file is too large for selected AVR Microcontroller"},
        {"--chip ATmega328P write flash ok.hex", "USBASP_SIM_FAULT=no-device", 1,
         "vornix-avr-cli: No Supported Programmer Found"},
        {"--chip ATmega328P read flash nofolder/x.hex", "", 2,
         "vornix-avr-cli: nofolder/x.hex: the folder does not exist"},
        {"--chip ATmega999 erase", "", 2,
         "vornix-avr-cli: unknown chip \"ATmega999\" (\"vornix-avr-cli chips\" lists them)"},
        {"--chip ATmega8 write fuses --ext 12", "", 2, "vornix-avr-cli: ATmega8 has no extended fuse"},
        {"flash", "", 2, "vornix-avr-cli: unknown command \"flash\" (see vornix-avr-cli --help)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Cli(c.args, c.environment), c.status) << c.args << "\n" << out << err;
        ASSERT_FALSE(err.empty()) << c.args;
        const std::string lastLine = err.substr(err.rfind('\n', err.size() - 2) + 1);
        EXPECT_EQ(lastLine, std::string(c.lastErrorLine) + "\n") << c.args;
    }
    // The corrupt line was named in the log, and nothing reached the chip.
    Cli("--chip ATmega328P write flash corrupt.hex");
    EXPECT_NE(err.find("(line 1)"), std::string::npos) << err;
    ASSERT_EQ(Cli("--chip ATmega328P read flash after.hex"), 0) << err;
    EXPECT_EQ(LoadImage("after.hex", 0x8000), std::vector<uint8_t>(0x8000, 0xFF));
}

TEST_F(CliSim, ChipsAndConvertNeedNoProgrammer)
{
    ASSERT_EQ(Cli("chips", "USBASP_SIM_FAULT=no-device"), 0) << err;
    EXPECT_NE(out.find("* ATmega8          m8       flash   8192  eeprom   512  page   64  signature 1E 93 07\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  ATmega328P       m328p    flash  32768"), std::string::npos) << out;
    EXPECT_NE(out.find("  AT90PWM81                 flash"), std::string::npos) << "no avrdude id:\n" << out;

    // Input as other tools write it: lower-case digits, LF line ends.
    WriteFile(dir + "/in.hex", ":020000040000fa\n:0400100001020304e2\n:00000001ff\n");
    ASSERT_EQ(Cli("--chip ATmega328P convert --eeprom in.hex out.eep"), 0) << err;
    EXPECT_EQ(ReadFile(dir + "/out.eep"), ":1000100001020304FFFFFFFFFFFFFFFFFFFFFFFFE2\r\n:00000001FF\r\n");
}

// avrdude's part ids name chips too, in any case; the list marks the chip taken.
TEST_F(CliSim, AvrdudePartIdsNameChips)
{
    for (const char* name : {"m328p", "M328P", "atmega328p"})
    {
        ASSERT_EQ(Cli(std::string("--chip ") + name + " chips"), 0) << name << err;
        EXPECT_NE(out.find("* ATmega328P       m328p"), std::string::npos) << name << out;
    }
    ASSERT_EQ(Cli("--chip usb1286 chips"), 0) << err;
    EXPECT_NE(out.find("* AT90USB1286      usb1286"), std::string::npos) << out;
    EXPECT_EQ(Cli("--chip m999 chips"), 2);
}

// A name in another encoding than UTF-8 (here Latin-1 "\xe9") is the name of
// a file all the same: it is used as the system gives it.
TEST_F(CliSim, FileNamesThatAreNotUtf8AreUsedAsGiven)
{
    KeepFileNameBytes();
    const auto firstByte = [this](const std::string& name) {
        std::vector<uint8_t> image(0x8000);
        EXPECT_EQ(LoadHexFile(FileNameFromArgument(dir + "/" + name), image.data(), 0x8000), HEX_LOAD_OK) << name;
        return image[0];
    };
    WriteFile(dir + "/caf\xe9.hex", ":0100000042BD\n:00000001FF\n");
    ASSERT_EQ(Cli("--chip ATmega328P convert --flash 'caf\xe9.hex' 'out\xe9.hex'"), 0) << err;
    EXPECT_EQ(firstByte("out\xe9.hex"), 0x42);

    ASSERT_EQ(Cli("--chip ATmega328P write flash 'caf\xe9.hex'"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P read flash 'back\xe9.hex'"), 0) << err;
    EXPECT_EQ(firstByte("back\xe9.hex"), 0x42);
}

// convert and read save as the window does: through a link to its file;
// never into a pipe (refused before any work is done).
TEST_F(CliSim, OutputsAreSavedLikeTheWindowsSaves)
{
    WriteFile(dir + "/in.hex", ":0100000042BD\n:00000001FF\n");
    ASSERT_EQ(mkfifo((dir + "/pipe.hex").c_str(), 0644), 0);
    EXPECT_EQ(Cli("--chip ATmega328P convert --flash in.hex pipe.hex"), 2);
    EXPECT_NE(err.find("pipe.hex: Cannot Write to file: not a regular file"), std::string::npos) << err;
    EXPECT_EQ(Cli("--chip ATmega328P read flash pipe.hex"), 2);
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;

    ASSERT_EQ(symlink("target.hex", (dir + "/link.hex").c_str()), 0);
    ASSERT_EQ(Cli("--chip ATmega328P convert --flash in.hex link.hex"), 0) << err;
    EXPECT_EQ(LoadImage("target.hex", 0x8000)[0], 0x42);
    ASSERT_EQ(Cli("--chip ATmega328P write flash in.hex"), 0) << err;
    ASSERT_EQ(unlink((dir + "/target.hex").c_str()), 0);
    ASSERT_EQ(Cli("--chip ATmega328P read flash link.hex"), 0) << err;
    EXPECT_EQ(LoadImage("target.hex", 0x8000)[0], 0x42);
    struct stat info;
    ASSERT_EQ(lstat((dir + "/link.hex").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(CliSim, ChipDatabaseOfTheWorkingFolderComesFirst)
{
    // One chip whose flash would not fit the program's image.
    ASSERT_TRUE(wxFileName::Mkdir(dir + "/Data"));
    WriteFile(dir + "/Data/chips.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CHIPLIST><CHIP>"
                                       "<NAME>Huge</NAME><FLASH>524288</FLASH><EEPROM>0</EEPROM><PAGE>256</PAGE>"
                                       "<SIG>0x0098981E</SIG><LFUSE layout=\"0\">YES</LFUSE>"
                                       "<HFUSE layout=\"0\">YES</HFUSE><EFUSE layout=\"0\">NO</EFUSE>"
                                       "<LOCK>YES</LOCK><CALIB>NO</CALIB><PLACEMENT>x.bmp</PLACEMENT>"
                                       "</CHIP></CHIPLIST>\n");
    WriteFile(dir + "/ok.hex", ":0100000001FE\n:00000001FF\n");

    ASSERT_EQ(Cli("chips"), 0) << err;
    EXPECT_EQ(out, "* Huge                      flash 524288  eeprom     0  page  256  signature 1E 98 98\n");
    EXPECT_EQ(Cli("convert --flash ok.hex out.hex"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: Unsupported Chip Description: Huge\n");
    EXPECT_EQ(Cli("convert --eeprom ok.hex out.eep"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: Huge has no EEPROM\n");
}

TEST_F(CliSim, UartSendsAndPrintsWhatArrives)
{
    ASSERT_EQ(Cli("uart --send 'h\xC3\xA9llo' --listen 0.2"), 0) << err;
    // The greeting of the virtual target, then the echo of the 7-bit text.
    EXPECT_EQ(out, "Virtual target ready\r\nh_llo");
    EXPECT_EQ(err, "");
    ASSERT_EQ(Cli("uart --listen 0"), 0) << err;
    EXPECT_EQ(out, "Virtual target ready\r\n");
}

TEST_F(CliSim, Mpu6050PrintsReadingsAndAngles)
{
    // High bytes 32, -31 and 100 (shown clamped to 64 in the angle).
    ASSERT_EQ(Cli("mpu6050 --count 3", "USBASP_SIM_ACCEL=8192,-7936,25600"), 0) << err;
    const std::string line = "X   32  -30\xC2\xB0  Y  -31   29\xC2\xB0  Z  100  -90\xC2\xB0\n";
    EXPECT_EQ(out, line + line + line);
}

TEST_F(CliSim, ToolsFailClearlyWithoutTheExtensions)
{
    const struct
    {
        const char* args;
        const char* environment;
        const char* reason;
    } cases[] = {
        {"uart --send x", "USBASP_SIM_FAULT=no-extensions",
         "this USBasp's firmware has no UART bridge (its requests get no answer)"},
        {"mpu6050", "USBASP_SIM_FAULT=no-extensions",
         "this USBasp's firmware has no MPU6050 support (its requests get no answer)"},
        {"uart", "USBASP_SIM_FAULT=no-device", "no USBasp found. "},
        {"mpu6050 --count 5", "USBASP_SIM_FAULT=unplug-after=3", "the USBasp stopped answering (was it unplugged?)"},
        {"uart --listen 5", "USBASP_SIM_FAULT=unplug-after=4", "the USBasp stopped answering (was it unplugged?)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Cli(c.args, c.environment), 1) << c.args << " " << c.environment;
        // The reason comes last, after the driver's own records.
        ASSERT_FALSE(err.empty());
        const std::string lastLine = err.substr(err.rfind('\n', err.size() - 2) + 1);
        EXPECT_EQ(lastLine.rfind(std::string("vornix-avr-cli: ") + c.reason, 0), 0u) << err;
        if (std::string(c.environment).find("unplug") == std::string::npos)
        {
            EXPECT_EQ(out, "") << "nothing shown as if it were live data";
        }
    }
    // Readings before the unplug were printed.
    Cli("mpu6050 --count 5", "USBASP_SIM_FAULT=unplug-after=3");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

namespace
{
const char kSuccessBanner[] = " A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y";
const char kFailedBanner[] = "* * * T A S K   F A I L E D ! * * *";

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}

// A command prints one banner, the one its exit status says, also when it
// detects the chip first; what is wrong with its files is found before the
// chip is touched.
TEST_F(CliSim, OneBannerPerCommandAndFilesCheckedFirst)
{
    OpenConfigStore()->DeleteEntry("/State/SelectedChip");
    WriteFile(dir + "/ok.hex", ":0100000001FE\n:00000001FF\n");
    // Past the 32 KiB of the ATmega328P, inside the largest image.
    WriteFile(dir + "/big.hex", ":020000040001F9\n:0100000001FE\n:00000001FF\n");
    std::filesystem::create_symlink(dir + "/nowhere/x.hex", dir + "/dangling.hex");
    const struct
    {
        const char* args;
        const char* environment;
        int status;
        bool touchesChip;
    } cases[] = {
        {"write flash ok.hex", "", 0, true},
        {"erase", "", 0, true},
        {"write flash missing.hex", "", 2, false},
        {"read flash nofolder/x.hex", "", 2, false},
        {"read flash dangling.hex", "", 2, false},
        // Known only once the chip is: the detection ran.
        {"write flash big.hex", "", 2, true},
        // The programmer stops answering after the detection.
        {"read flash back.hex", "USBASP_SIM_FAULT=unplug-after=20", 1, true},
        {"write flash ok.hex", "USBASP_SIM_FAULT=unplug-after=20", 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.args) + " " + c.environment);
        EXPECT_EQ(Cli(c.args, c.environment), c.status) << out << err;
        EXPECT_EQ(Occurrences(out, kSuccessBanner), c.status == 0 ? 1u : 0u) << out;
        EXPECT_EQ(Occurrences(out, kFailedBanner), c.status != 0 && c.touchesChip ? 1u : 0u) << out;
        EXPECT_EQ(out.find("Powering On") != std::string::npos, c.touchesChip) << out;
    }
}

// Any error of the UART command ends it with a failure, and a programmer
// that stops answering at any point is named as lost.
TEST_F(CliSim, UartFailsOnEveryLostRequest)
{
    int failures = 0;
    for (int requests = 1; requests <= 12; ++requests)
    {
        SCOPED_TRACE(requests);
        const int status =
            Cli("uart --send hello --listen 0", "USBASP_SIM_FAULT=unplug-after=" + std::to_string(requests));
        if (err.find("USB Error") != std::string::npos || status != 0)
        {
            ++failures;
            EXPECT_EQ(status, 1) << err;
            const std::string lastLine = err.substr(err.rfind('\n', err.size() - 2) + 1);
            EXPECT_EQ(lastLine, "vornix-avr-cli: the USBasp stopped answering (was it unplugged?)\n") << err;
        }
    }
    EXPECT_GT(failures, 0);
    // Enough requests for the whole command: it works.
    EXPECT_EQ(Cli("uart --send hello --listen 0", "USBASP_SIM_FAULT=unplug-after=1000"), 0) << err;
}
