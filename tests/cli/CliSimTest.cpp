// The console front end as a user runs it: the built program in a child
// process, talking to the virtual USBasp through libusbasp-sim.so, with the
// simulated chip kept in a state file between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/confbase.h>
#include <wx/filename.h>

#include <nlohmann/json.hpp>

#include "chips/ChipDatabase.h"
#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "hex/MemoryFile.h"
#include "misc/FileNames.h"
#include "settings/ConfigStore.h"
#include "support/PostgresServer.h"
#include "support/Shell.h"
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

// Run from the build tree, the program first says that it reads the source
// tree's data; the error output without that line.
std::string Errors(const std::string& file)
{
    std::string text = ReadFile(file);
    const std::string note = "vornix-avr-cli: using the data folder " + testenv::DataDir() + " (the build tree's)\n";
    if (text.rfind(note, 0) == 0)
        text.erase(0, note.size());
    return text;
}

// The fields of each line of a CSV text after its header, quotes undone.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields(1);
    bool quoted = false, header = true;
    for (size_t i = 0; i < csv.size(); ++i)
    {
        const char c = csv[i];
        if (quoted && c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
            fields.back() += c, ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            fields.emplace_back();
        else if (!quoted && c == '\n')
        {
            if (!header)
                rows.push_back(fields);
            header = false;
            fields.assign(1, "");
        }
        else
            fields.back() += c;
    }
    return rows;
}

// Columns of the records command's CSV.
enum RecordColumn
{
    kRecordStation = 1,
    kRecordPort = 3,
    kRecordLot = 6,
    kRecordSerial = 9,
    kRecordSerialText = 10,
    kRecordResult = 11,
    kRecordSpoilt = 12,
    kRecordFlashSha = 15,
};

class CliSim : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = testenv::MakeTempDir("cli");
        SelectChipInProgram("ATmega8");
    }

    // The shell command that runs the program in `dir` with its output in
    // out.txt and err.txt (after `prefix`); `exec` leaves the program in the
    // shell's process.
    std::string Command(const std::string& args, const std::string& environment,
                        const std::string& prefix = "") const
    {
        return "cd '" + dir + "' && exec env -u USBASP_SIM_FAULT -u USBASP_SIM_TIMING" + " LD_PRELOAD='" +
               USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" + dir + "/chip.state' USBASP_SIM_CHIP=ATmega328P " +
               environment + " '" + CLI_PROGRAM + "' " + args + " >" + prefix + "out.txt 2>" + prefix + "err.txt";
    }

    // Runs the program in `dir` with the arguments; returns its exit status
    // and leaves its output in `out` and `err`.
    int Cli(const std::string& args, const std::string& environment = "")
    {
        const int status = std::system(Command(args, environment).c_str());
        out = ReadFile(dir + "/out.txt");
        err = Errors(dir + "/err.txt");
        // The sanitizer build's undefined-behaviour reports end up here, also
        // where a test does not look at the exit status.
        EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The store's records of a log (or of --db), each a row of fields.
    std::vector<std::vector<std::string>> Records(const std::string& where)
    {
        const std::string saveOut = out, saveErr = err;
        EXPECT_EQ(Cli("records " + where), 0) << err;
        std::vector<std::vector<std::string>> rows = CsvRows(out);
        out = saveOut, err = saveErr;
        return rows;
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

// The chip takes a new clock fuse when it next enters programming mode: a
// write that divides the clock by 8 verifies at the clock of its own run,
// and the next run finds the slower clock by itself.
TEST_F(CliSim, AClockDividerWriteVerifiesAndTheNextRunSlowsDown)
{
    const std::string slowChip = "USBASP_SIM_FAULT=target-clock=fuses";
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low E2", slowChip), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low 62", slowChip), 0) << out << err;
    ASSERT_EQ(Cli("--chip ATmega328P read fuses", slowChip), 0) << err;
    EXPECT_NE(out.find("low         62\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ISP clock: 187.5 kHz"), std::string::npos) << out;
}

// A fuse write reads the chip first and judges the new values against what
// it holds: programming RSTDISBL is refused (exit 2, nothing written) unless
// --force-fuses; --force (a wrong signature) does not pass the guard. Once
// the chip holds the bit, writing it again asks nothing; a chip changed by
// another run is judged by its new values.
TEST_F(CliSim, LockOutFuseWritesNeedForceFuses)
{
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low E2"), 0) << err;
    EXPECT_EQ(Cli("--chip ATmega328P write fuses --low E2 --high 59"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: not written: programming RSTDISBL (high fuse bit 7) turns the RESET pin into "
                   "an I/O pin and ends ISP programming (--force-fuses writes it anyway)\n");
    EXPECT_NE(out.find("Fuses on the chip: low E2, high D9, extended FF\n"), std::string::npos) << out;
    // Refused input, not a failed chip: the guard's own last line.
    const std::string refused = "Thank you\nFuses not written: the chip was left as it was\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), refused.size())), refused) << out;
    EXPECT_EQ(out.find("F A I L E D"), std::string::npos) << out;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 30), "low         E2\nhigh        D9\n") << "nothing was written";

    EXPECT_EQ(Cli("--chip ATmega328P write fuses --high 3F"), 2);
    EXPECT_NE(err.find("RSTDISBL"), std::string::npos);
    EXPECT_NE(err.find("programming DWEN (high fuse bit 6)"), std::string::npos) << err;
    EXPECT_NE(err.find("unprogramming SPIEN (high fuse bit 5)"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line";

    EXPECT_EQ(Cli("--chip ATmega328P --force write fuses --high 59"), 2) << "--force is for the signature";
    ASSERT_EQ(Cli("--chip ATmega328P --force-fuses write fuses --high 59"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 30), "low         E2\nhigh        59\n");
    EXPECT_EQ(Cli("--chip ATmega328P write fuses --high 59"), 0) << "the chip holds it already: " << err;

    // Another run puts RSTDISBL back; this one judges by that.
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --high D9"), 0) << err;
    EXPECT_EQ(Cli("--chip ATmega328P write fuses --high 59"), 2);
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

// The clock the values select is listed; a crystal needs --force-fuses to be written.
TEST_F(CliSim, FusesNamesTheClockAndACrystalNeedsForceFuses)
{
    ASSERT_EQ(Cli("--chip ATmega328P fuses --low FF", "USBASP_SIM_FAULT=no-device"), 0) << err;
    EXPECT_NE(out.find("\nClock: External Crystal Oscillator, 8.0 MHz and up, start-up 16384 CK/14 CK + 65 ms\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nwarning: the clock bits select External Crystal Oscillator, which needs parts outside "
                       "the chip\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\njudged as a change from the factory defaults"), std::string::npos) << out;
    ASSERT_EQ(Cli("--chip ATtiny13 fuses --low 6A"), 0) << err;
    EXPECT_NE(out.find("\nClock: Internal RC Oscillator, 9.6 MHz, start-up 14 CK + 64 ms, divided by 8 (CKDIV8) = "
                       "1.2 MHz\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    // From a crystal another crystal is no new part; the 32.768 kHz one is.
    ASSERT_EQ(Cli("--chip ATmega328P fuses --low F7 --from FF,D9"), 0) << err;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    EXPECT_NE(out.find("\njudged as a change from the --from values"), std::string::npos) << out;
    ASSERT_EQ(Cli("--chip ATmega328P fuses --low E4 --from FF"), 0) << err;
    EXPECT_NE(out.find("\nwarning: the clock bits select External Low Frequency Crystal"), std::string::npos) << out;
    // A slow clock with a fixed ISP clock too fast for it is a line, not a warning.
    ASSERT_EQ(Cli("--chip ATmega328P --isp-clock 1.5MHz fuses --low 63"), 0) << err;
    EXPECT_NE(out.find("\nAt 16 kHz the chip needs an ISP clock of 2 kHz or slower"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;

    EXPECT_EQ(Cli("--chip ATmega328P write fuses --low FF"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: not written: the clock bits select External Crystal Oscillator, which needs "
                   "parts outside the chip (--force-fuses writes it anyway)\n");
    ASSERT_EQ(Cli("--chip ATmega328P --force-fuses write fuses --low FF"), 0) << err;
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

// --help gives the program's usage; after a command, that command's help.
TEST_F(CliSim, HelpOfTheProgramAndOfACommand)
{
    ASSERT_EQ(Cli("--help"), 0) << err;
    EXPECT_EQ(out.rfind("usage: vornix-avr-cli [--chip NAME]", 0), 0u) << out;
    ASSERT_EQ(Cli("write --help"), 0) << err;
    EXPECT_EQ(out.rfind("Usage: vornix-avr-cli [OPTIONS] write flash|eeprom|all FILE", 0), 0u) << out;
    EXPECT_NE(out.find("--fuses-from-file"), std::string::npos) << out;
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

TEST_F(CliSim, ChipDatabaseOfTheWorkingFolderOnlyWhenNamed)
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

    // The folder the program runs in is no data folder of its own accord.
    ASSERT_EQ(Cli("chips"), 0) << err;
    EXPECT_EQ(out.find("Huge"), std::string::npos) << out;
    EXPECT_NE(out.find("ATmega328P"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(dir + "/err.txt"),
              "vornix-avr-cli: using the data folder " + testenv::DataDir() + " (the build tree's)\n");

    // Named, it is read, and the first line says so.
    ASSERT_EQ(Cli("--data . chips"), 0) << err;
    EXPECT_EQ(out, "* Huge                      flash 524288  eeprom     0  page  256  signature 1E 98 98\n");
    EXPECT_EQ(err, "vornix-avr-cli: using the data folder " + dir + " (--data)\n");
    EXPECT_EQ(Cli("convert --flash ok.hex out.hex --data=."), 2);
    EXPECT_EQ(err, "vornix-avr-cli: using the data folder " + dir +
                       " (--data)\nvornix-avr-cli: Unsupported Chip Description: Huge\n");
    EXPECT_EQ(Cli("--data " + dir + " convert --eeprom ok.hex out.eep"), 2);
    EXPECT_EQ(err.substr(err.find('\n') + 1), "vornix-avr-cli: Huge has no EEPROM\n");

    // A named folder without the data is refused before anything else.
    EXPECT_EQ(Cli("--data Data chips"), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "vornix-avr-cli: the data folder Data has no Data/chips.xml\n");
    EXPECT_EQ(Cli("--data= chips"), 2);
}

// Fuse data that is deeply nested or a pipe is named with its limit and read
// as no data: the console neither crashes nor waits.
TEST_F(CliSim, HostileFuseDataIsRefusedWithItsLimit)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir + "/Data"));
    for (const char* file : {"chips.xml", "clocksystems.xml"})
        WriteFile(dir + "/Data/" + file, ReadFile(testenv::DataDir() + "/Data/" + file));
    const std::string layout = dir + "/Data/fuselayout.xml";
    std::string deep = "<FUSELAYOUTS>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    WriteFile(layout, deep + "</FUSELAYOUTS>");
    EXPECT_NE(Cli("--data . --chip m328p fuses --low 62"), -1) << err;
    EXPECT_NE(err.find("fuselayout.xml, line 1: elements are nested deeper than 64 levels."), std::string::npos)
        << err;

    ASSERT_EQ(std::remove(layout.c_str()), 0);
    ASSERT_EQ(mkfifo(layout.c_str(), 0600), 0);
    EXPECT_NE(Cli("--data . --chip m328p fuses --low 62"), -1) << err;
    EXPECT_NE(err.find("fuselayout.xml is not a regular file."), std::string::npos) << err;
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

// avr-gcc's ELF output programs flash and EEPROM in one step; its fuses
// and lock only with --fuses-from-file.
TEST_F(CliSim, ElfProgramsFlashAndEEPROMAndFusesOnlyWhenAsked)
{
    if (!testenv::HaveTool("avr-gcc") || !testenv::HaveTool("avr-objcopy"))
        GTEST_SKIP() << "avr-gcc and avr-objcopy (gcc-avr, binutils-avr) are not installed";
    const std::string source = testenv::TestDir() + "/fixtures/elf/fuses_eeprom.c";
    ASSERT_EQ(std::system(("cd '" + dir + "' && avr-gcc -mmcu=atmega328p -Os -o prog.elf '" + source +
                           "' && avr-objcopy -O ihex -j .text -j .data prog.elf prog.hex")
                              .c_str()),
              0);

    ASSERT_EQ(Cli("--chip ATmega328P write all prog.elf"), 0) << err;
    EXPECT_NE(out.find("Flash Memory Verification Success\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EEPROM Memory Written Successfully\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Fuse"), std::string::npos) << "no fuse written by default:\n" << out;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet verify flash prog.hex"), 0) << out << err;
    ASSERT_EQ(Cli("--chip ATmega328P read eeprom back.eep"), 0) << err;
    std::vector<uint8_t> eeprom(1024, 0xFF);
    std::iota(eeprom.begin(), eeprom.begin() + 5, 1);
    EXPECT_EQ(LoadImage("back.eep", 1024), eeprom);
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 30), "low         62\nhigh        D9\n") << "factory values";

    ASSERT_EQ(Cli("--chip ATmega328P --force write flash prog.elf --fuses-from-file"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 60), "low         E2\nhigh        D9\nextended    FD\nlock        FC\n") << out;

    // A HEX file has no fuses to take.
    EXPECT_EQ(Cli("--chip ATmega328P write flash prog.hex --fuses-from-file"), 2);
    EXPECT_NE(err.find("prog.hex: the file has no fuse or lock values"), std::string::npos) << err;
}

// A verification on its own writes nothing and lists every differing range;
// a difference is a failure (exit 1).
TEST_F(CliSim, VerifyListsEveryDifference)
{
    std::vector<uint8_t> flash = Pattern(0x800, 5);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x800));
    ASSERT_EQ(Cli("--chip ATmega328P write flash fw.hex"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P verify flash fw.hex"), 0) << err;
    EXPECT_NE(out.find("Flash Memory Verification Success\n"), std::string::npos) << out;

    for (uint32_t a : {0x1F0u, 0x1F1u, 0x1F2u, 0x1F3u, 0x700u})
        flash[a] = static_cast<uint8_t>(~flash[a]);
    ASSERT_TRUE(SaveHexFile(dir + "/changed.hex", flash.data(), 0x800));
    EXPECT_EQ(Cli("--chip ATmega328P --quiet verify flash changed.hex"), 1) << err;
    char first[80];
    std::snprintf(first, sizeof first, "0x01F0\u20130x01F3: 4 bytes differ (first: chip 0x%02X, file 0x%02X)\n",
                  static_cast<uint8_t>(~flash[0x1F0]), flash[0x1F0]);
    char second[80];
    std::snprintf(second, sizeof second, "0x0700: 1 byte differs (chip 0x%02X, file 0x%02X)\n",
                  static_cast<uint8_t>(~flash[0x700]), flash[0x700]);
    EXPECT_EQ(out, std::string(first) + second);
    EXPECT_EQ(Cli("--chip ATmega328P --quiet verify flash fw.hex"), 0) << "the chip was not written: " << out;
}

// A file of no known format: one line that says so, exit 2, nothing written.
TEST_F(CliSim, FileOfNoKnownFormatIsRefusedInOneLine)
{
    WriteFile(dir + "/notes.txt", "not a program\n");
    EXPECT_EQ(Cli("--chip ATmega328P write flash notes.txt"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: notes.txt: notes.txt is not an Intel HEX, ELF or S-record file, nor a binary "
                   "file named .bin\n");
    EXPECT_EQ(out, "");
}

// Backup, erase, restore: every memory comes back, as avrdude reads it; a
// backup with a lock-out fuse is not restored without --force-fuses.
TEST_F(CliSim, BackupEraseRestoreGivesBackEveryMemory)
{
    const std::vector<uint8_t> flash = Pattern(0x8000, 7);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x8000));
    const std::vector<uint8_t> eeprom = Pattern(1024, 8);
    ASSERT_TRUE(SaveHexFile(dir + "/data.eep", eeprom.data(), 1024));
    ASSERT_EQ(Cli("--chip ATmega328P write flash fw.hex"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P write eeprom data.eep"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low E2 --high D1 --ext FD --lock EF"), 0) << err;

    ASSERT_EQ(Cli("--chip ATmega328P backup chip.elf"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P erase"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low 62 --high D9"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P restore chip.elf"), 0) << err;
    EXPECT_NE(out.find("Flash Memory Verification Success\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EEPROM Memory Verification Success\n"), std::string::npos) << out;

    if (testenv::AvrdudeMissing().empty())
    {
        const std::string avrdude = "cd '" + dir + "' && env -u USBASP_SIM_FAULT LD_PRELOAD='" +
                                    USBASP_SIM_LIBRARY + "' USBASP_SIM_STATE='" + dir +
                                    "/chip.state' USBASP_SIM_CHIP=ATmega328P avrdude -c usbasp -p m328p ";
        // avrdude compares the chip with our backup file, memory by memory.
        EXPECT_EQ(std::system((avrdude + "-U flash:v:chip.elf:e -U eeprom:v:chip.elf:e >avrdude.log 2>&1").c_str()),
                  0)
            << ReadFile(dir + "/avrdude.log");
        EXPECT_EQ(std::system((avrdude + "-U flash:r:f.bin:r -U eeprom:r:e.bin:r -U lfuse:r:l.hex:h -U hfuse:r:h.hex:h "
                                         "-U efuse:r:x.hex:h >avrdude.log 2>&1")
                                  .c_str()),
                  0)
            << ReadFile(dir + "/avrdude.log");
        std::vector<uint8_t> readFlash = testenv::ReadBytes(dir + "/f.bin");
        readFlash.resize(0x8000, 0xFF);
        EXPECT_TRUE(readFlash == flash);
        EXPECT_TRUE(testenv::ReadBytes(dir + "/e.bin") == eeprom);
        EXPECT_EQ(ReadFile(dir + "/l.hex"), "0xe2\n");
        EXPECT_EQ(ReadFile(dir + "/h.hex"), "0xd1\n");
        EXPECT_EQ(ReadFile(dir + "/x.hex"), "0xfd\n");
    }
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 60), "low         E2\nhigh        D1\nextended    FD\nlock        EF\n") << out;

    // A backup of a chip whose RESET pin is an I/O pin.
    ASSERT_EQ(Cli("--chip ATmega328P erase"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P --force-fuses write fuses --high 59"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P backup lockout.elf"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --high D9"), 0) << err;
    EXPECT_EQ(Cli("--chip ATmega328P restore lockout.elf"), 2);
    EXPECT_NE(err.find("RSTDISBL"), std::string::npos) << err;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(15, 15), "high        D9\n") << "nothing was written";
}

// A project programs a board in one line: its flash and EEPROM files and
// its ticked fuses; avrdude-args prints the same as an avrdude command.
TEST_F(CliSim, ProjectWritesAllInOneLine)
{
    const std::vector<uint8_t> flash = Pattern(0x400, 11);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x400));
    const std::vector<uint8_t> eeprom = Pattern(1024, 12);
    ASSERT_TRUE(SaveHexFile(dir + "/data.eep", eeprom.data(), 1024));
    WriteFile(dir + "/board.toml", "chip = 'ATmega328P'\nflash = 'fw.hex'\neeprom = 'data.eep'\n"
                                   "isp_clock = '187.5 kHz'\n[fuses.low]\nvalue = 'E2'\nwrite = true\n"
                                   "[fuses.high]\nvalue = '59'\nwrite = false\n");

    ASSERT_EQ(Cli("--project board.toml write all"), 0) << err;
    ASSERT_EQ(Cli("--project board.toml --quiet verify flash"), 0) << out << err;
    ASSERT_EQ(Cli("--project board.toml --quiet verify eeprom"), 0) << out << err;
    ASSERT_EQ(Cli("--project board.toml --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 30), "low         E2\nhigh        D9\n") << "the unticked high fuse stays";

    ASSERT_EQ(Cli("--project board.toml avrdude-args"), 0) << err;
    EXPECT_EQ(out, "avrdude -c usbasp -p m328p -B 5.33333 -U flash:w:" + dir + "/fw.hex:i -U eeprom:w:" + dir +
                       "/data.eep:i -U lfuse:w:0xE2:m\n");

    // vornix-avrdude takes that line and programs the same board.
    const std::string line = out.substr(std::string("avrdude ").size(), out.size() - 9);
    ASSERT_EQ(Cli("--chip ATmega328P write fuses --low 62"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P erase"), 0) << err;
    const std::string command = Command("", "");
    const size_t program = command.find("'" + std::string(CLI_PROGRAM) + "'");
    ASSERT_NE(program, std::string::npos);
    ASSERT_EQ(std::system((command.substr(0, program) + "'" + AVRDUDE_PROGRAM + "' " + line + " >out.txt 2>err.txt")
                              .c_str()),
              0)
        << ReadFile(dir + "/err.txt");
    ASSERT_EQ(Cli("--project board.toml --quiet verify flash"), 0) << out << err;
    ASSERT_EQ(Cli("--project board.toml --quiet verify eeprom"), 0) << out << err;
    ASSERT_EQ(Cli("--project board.toml --quiet read fuses"), 0) << err;
    EXPECT_EQ(out.substr(0, 15), "low         E2\n");
}

namespace
{
const char kThreeProgrammers[] = "USBASP_SIM_DEVICES=3 USBASP_SIM_CHIP=ATmega328P,ATtiny85,ATmega8";
}

TEST_F(CliSim, ProgrammersListsPortsSerialsAndWithProbeTheChips)
{
    ASSERT_EQ(Cli("programmers", kThreeProgrammers), 0) << err;
    EXPECT_EQ(out, "usb:001:002 SIM1\nusb:001:003 SIM2\nusb:001:004 SIM3\n");
    ASSERT_EQ(Cli("programmers --probe", kThreeProgrammers + std::string(" USBASP_SIM_FAULT=';no-target;'")), 0)
        << err;
    EXPECT_EQ(out, "usb:001:002 SIM1 - Signature 1E 95 0F: ATmega328P\n"
                   "usb:001:003 SIM2 - no chip answers\n"
                   "usb:001:004 SIM3 - Signature 1E 93 07: ATmega8, ATmega8A\n");
    EXPECT_EQ(err, "");

    ASSERT_EQ(Cli("programmers"), 0) << err;
    EXPECT_EQ(out, "usb:001:002\n") << "a lone USBasp has no serial number";
    EXPECT_EQ(Cli("programmers", "USBASP_SIM_FAULT=no-device"), 1);
    EXPECT_EQ(err.rfind("vornix-avr-cli: no USBasp found. ", 0), 0u) << err;
}

TEST_F(CliSim, PortChoosesTheProgrammerAndItsChip)
{
    WriteFile(dir + "/one.eep", ":02000000A55AFF\n:00000001FF\n");
    ASSERT_EQ(Cli("--chip t85 --port usb:SIM2 write eeprom one.eep", kThreeProgrammers), 0) << err;
    ASSERT_EQ(Cli("--chip t85 --port=usb:1:3 read eeprom back.eep", kThreeProgrammers), 0) << err;
    EXPECT_EQ(LoadImage("back.eep", 512)[0], 0xA5);
    EXPECT_EQ(LoadImage("back.eep", 512)[1], 0x5A);
    ASSERT_EQ(Cli("--chip ATmega8 --port usb:001:004 --quiet read eeprom other.eep", kThreeProgrammers), 0) << err;
    EXPECT_EQ(LoadImage("other.eep", 512), std::vector<uint8_t>(512, 0xFF));
    EXPECT_FALSE(wxFileName::FileExists(dir + "/chip.state")) << "each programmer has its own state file";
    EXPECT_TRUE(wxFileName::FileExists(dir + "/chip.state.2"));

    // The program's setting, by serial number, when no --port is given.
    std::unique_ptr<wxConfigBase>(OpenConfigStore())->Write("/Settings/ProgrammerPort", "usb:SIM3");
    EXPECT_EQ(Cli("--chip ATmega8 read fuses", kThreeProgrammers), 0) << err;
    EXPECT_EQ(Cli("--chip t85 read fuses", kThreeProgrammers), 1) << "the ATmega8's signature does not match";
    std::unique_ptr<wxConfigBase>(OpenConfigStore())->DeleteEntry("/Settings/ProgrammerPort");
}

TEST_F(CliSim, APortWithoutAProgrammerOrAMalformedOne)
{
    const struct
    {
        const char* args;
        int status;
        const char* reason;
    } cases[] = {
        {"--port usb:001:009 erase", 1,
         "no USBasp at usb:001:009 (attached: usb:001:002 SIM1, usb:001:003 SIM2, usb:001:004 SIM3)"},
        {"--port usb:SERIAL9 uart", 1,
         "no USBasp at usb:SERIAL9 (attached: usb:001:002 SIM1, usb:001:003 SIM2, usb:001:004 SIM3)"},
        {"--port com3 erase", 2, "invalid value for --port: \"com3\" (usb:BUS:DEV or usb:SERIAL)"},
        {"--port usb:1:x erase", 2, "invalid value for --port: \"usb:1:x\" (usb:BUS:DEV or usb:SERIAL)"},
        {"--port", 2, "missing value after --port"},
        {"--probe erase", 2, "--probe belongs to programmers"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Cli(std::string("--chip ATmega328P ") + c.args, kThreeProgrammers), c.status) << c.args;
        EXPECT_EQ(err.rfind(std::string("vornix-avr-cli: ") + c.reason, 0), 0u) << c.args << "\n" << err;
    }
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

// Boards on two programmers, swapped by the simulated operator; the serial
// numbers go on where the last run stopped, and each lands in the EEPROM.
TEST_F(CliSim, ProduceProgramsBoardsOnEveryProgrammerWithSerialNumbers)
{
    const std::vector<uint8_t> flash = Pattern(0x800, 3);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x800));
    const std::string two = "USBASP_SIM_DEVICES=2 USBASP_SIM_TIMING=usb USBASP_SIM_FAULT=swap-boards=1";
    const std::string serial = " --serial-start 1 --serial-address 0x20 --serial-memory eeprom "
                               "--serial-format ascii:SN%04u --log prod.csv --lot L7 --station bench-3";
    // The number file of an older station: its store takes it over.
    WriteFile(dir + "/prod.next-serial", "7\n");
    ASSERT_EQ(Cli("--chip ATmega328P produce --flash fw.hex --boards 3" + serial, two), 0) << err << out;
    EXPECT_NE(out.find("passed 3, failed 0, programmers lost 0"), std::string::npos) << out;
    EXPECT_FALSE(wxFileExists(dir + "/prod.next-serial")) << "taken over once";
    ASSERT_EQ(Cli("--chip ATmega328P produce --flash fw.hex --boards 2" + serial, two), 0) << err << out;
    const std::vector<std::vector<std::string>> records = Records("--log prod.csv --lot L7");
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i][kRecordSerial], std::to_string(7 + i));
        EXPECT_EQ(records[i][kRecordResult], "PASS");
        EXPECT_EQ(records[i][kRecordStation], "bench-3");
        EXPECT_EQ(records[i][kRecordFlashSha].size(), 64u);
    }
    EXPECT_EQ(Records("--log prod.csv --serial 9").size(), 1u);
    EXPECT_TRUE(Records("--log prod.csv --lot other").empty());

    const std::string log = ReadFile(dir + "/prod.csv");
    EXPECT_EQ(log.rfind("time,programmer,signature,serial,result,seconds,reason\n", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6) << "one header, a line per board:\n" << log;
    for (const char* number : {"SN0007", "SN0008", "SN0009", "SN0010", "SN0011"})
        EXPECT_NE(log.find(std::string(",") + number + ",PASS,"), std::string::npos) << number << " in\n" << log;

    // The board left on the first socket: the image and its number.
    ASSERT_EQ(Cli("--chip ATmega328P --port usb:SIM1 read eeprom e.hex", "USBASP_SIM_DEVICES=2"), 0) << err;
    const std::vector<uint8_t> eeprom = LoadImage("e.hex", 1024);
    const std::string text(eeprom.begin() + 0x20, eeprom.begin() + 0x26);
    EXPECT_TRUE(text == "SN0010" || text == "SN0011") << text;
    ASSERT_EQ(Cli("--chip ATmega328P --port usb:SIM1 verify flash fw.hex", "USBASP_SIM_DEVICES=2"), 0) << out;
}

TEST_F(CliSim, ProduceExitsWithFailureWhenABoardFailedOrAProgrammerWasLost)
{
    const std::vector<uint8_t> flash = Pattern(0x400, 4);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x400));
    ASSERT_EQ(Cli("--chip ATmega328P produce --flash fw.hex --boards 3 --log p.csv",
                  "USBASP_SIM_DEVICES=2 USBASP_SIM_TIMING=usb 'USBASP_SIM_FAULT=swap-boards=1;wrong-chip=ATtiny85'"),
              1)
        << err << out;
    EXPECT_NE(out.find("passed 2, failed 1, programmers lost 0"), std::string::npos) << out;
    EXPECT_NE(out.find("usb:SIM2: FAIL"), std::string::npos) << out;
    const std::string log = ReadFile(dir + "/p.csv");
    EXPECT_NE(log.find(",usb:SIM2,1E 93 0B,,FAIL,"), std::string::npos) << log;
    EXPECT_NE(log.find(",\"found ATtiny85, 1E 93 0B; selected ATmega328P\"\n"), std::string::npos) << log;

    ASSERT_EQ(Cli("--chip ATmega328P produce --flash fw.hex --boards 2 --log p.csv",
                  "USBASP_SIM_DEVICES=2 USBASP_SIM_TIMING=usb 'USBASP_SIM_FAULT=swap-boards=1;unplug-after=20'"),
              1)
        << err << out;
    EXPECT_NE(out.find("usb:SIM2: LOST"), std::string::npos) << out;
    EXPECT_NE(out.find("programmers lost 1"), std::string::npos) << out;

    EXPECT_EQ(Cli("produce --flash fw.hex --chip ATmega328P --serial-start 1 --serial-address 1023 "
                  "--serial-memory eeprom --serial-format u16le"),
              2);
    EXPECT_EQ(err, "vornix-avr-cli: the serial number at 1023 does not fit the EEPROM of ATmega328P\n");
}

namespace
{
// The program started in the background. It is killed when the test ends
// however it ended, so a program that hangs never outlives its test.
class Child
{
public:
    explicit Child(const std::string& command)
    {
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
    }
    ~Child()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    // Its wait status once it ended, waiting at most `limit`.
    std::optional<int> Wait(std::chrono::seconds limit)
    {
        int status = 0;
        if (!WaitFor(limit, [&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }))
            return std::nullopt;
        m_pid = -1;
        return status;
    }

    static bool WaitFor(std::chrono::seconds limit, const std::function<bool()>& condition)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    pid_t m_pid = -1;
};

// The fields of each board line of a production log (after the header).
std::vector<std::vector<std::string>> Boards(const std::string& log)
{
    std::vector<std::vector<std::string>> boards;
    std::istringstream lines(log);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
    {
        std::vector<std::string> fields(1);
        for (char c : line)
            if (c == ',')
                fields.emplace_back();
            else
                fields.back() += c;
        boards.push_back(fields);
    }
    return boards;
}

// What `produce` printed of each programmer: its state lines, in order,
// without the port ("programming SN0003", "PASS SN0003", "stopped").
std::map<std::string, std::vector<std::string>> StateLines(const std::string& out)
{
    std::map<std::string, std::vector<std::string>> states;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (const size_t colon = line.find(": "); line.rfind("usb:", 0) == 0 && colon != std::string::npos)
            states[line.substr(0, colon)].push_back(line.substr(colon + 2));
    return states;
}
}

// Ctrl-C in an endless run, while a board is being programmed: every
// programmer finishes and logs the board it is at and ends, the run ends as
// a success, and no serial number is given twice or lost.
TEST_F(CliSim, CtrlCEndsProduceAfterTheBoardsBeingProgrammed)
{
    const std::vector<uint8_t> flash = Pattern(0x1000, 5);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x1000));
    Child cli(Command("--chip ATmega328P produce --flash fw.hex --serial-start 1 --serial-address 0x10 "
                      "--serial-memory eeprom --serial-format ascii:SN%04u --log prod.csv",
                      "USBASP_SIM_DEVICES=2 USBASP_SIM_TIMING=usb USBASP_SIM_FAULT=swap-boards=1"));
    ASSERT_GT(cli.Pid(), 0);

    // A board logged, and another one under way.
    std::string busyPort, busySerial;
    ASSERT_TRUE(Child::WaitFor(std::chrono::seconds(60), [&] {
        if (Boards(ReadFile(dir + "/prod.csv")).empty())
            return false;
        for (const auto& [port, states] : StateLines(ReadFile(dir + "/out.txt")))
            if (states.back().rfind("programming ", 0) == 0)
            {
                busyPort = port;
                busySerial = states.back().substr(12);
                return true;
            }
        return false;
    })) << ReadFile(dir + "/out.txt") << ReadFile(dir + "/err.txt");
    ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
    const std::optional<int> status = cli.Wait(std::chrono::seconds(60));
    out = ReadFile(dir + "/out.txt");
    err = Errors(dir + "/err.txt");
    ASSERT_TRUE(status) << "still running a minute after Ctrl-C:\n" << out << err;
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << out << err;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "a stop is a normal end\n" << out << err;
    EXPECT_NE(out.find("\nstopping after the boards being programmed; Ctrl-C again quits at once\n"),
              std::string::npos)
        << out;

    const std::vector<std::vector<std::string>> boards = Boards(ReadFile(dir + "/prod.csv"));
    std::set<std::string> serials;
    std::map<std::string, std::string> lastSerial; // of each programmer
    for (const std::vector<std::string>& board : boards)
    {
        ASSERT_EQ(board.size(), 7u) << "a complete line";
        EXPECT_EQ(board[4], "PASS") << board[3];
        EXPECT_TRUE(serials.insert(board[3]).second) << board[3] << " given twice";
        lastSerial[board[1]] = board[3];
    }
    EXPECT_TRUE(serials.count(busySerial)) << "the board on " << busyPort << " at Ctrl-C was finished";
    const std::vector<std::vector<std::string>> records = Records("--log prod.csv");
    EXPECT_EQ(records.size(), boards.size()) << "each number handed out is on a logged board";
    for (const std::vector<std::string>& record : records)
        EXPECT_EQ(record[kRecordResult], "PASS") << record[kRecordSerialText];
    EXPECT_NE(out.find("passed " + std::to_string(boards.size()) + ", failed 0, programmers lost 0"),
              std::string::npos)
        << out;

    // Each board started was logged, and each programmer ended.
    size_t started = 0;
    for (const auto& [port, states] : StateLines(out))
    {
        started += std::count_if(states.begin(), states.end(),
                                 [](const std::string& state) { return state.rfind("programming ", 0) == 0; });
        EXPECT_EQ(states.back(), "stopped") << port;
    }
    EXPECT_EQ(started, boards.size()) << out;

    // Each socket holds its last board, programmed whole, or the fresh board
    // the operator put in after it; never one left half done.
    for (const std::string port : {"usb:SIM1", "usb:SIM2"})
    {
        SCOPED_TRACE(port);
        ASSERT_EQ(Cli("--chip ATmega328P --port " + port + " read flash f.hex", "USBASP_SIM_DEVICES=2"), 0) << err;
        ASSERT_EQ(Cli("--chip ATmega328P --port " + port + " read eeprom e.hex", "USBASP_SIM_DEVICES=2"), 0) << err;
        std::vector<uint8_t> chipFlash = LoadImage("f.hex", 0x8000);
        const std::vector<uint8_t> eeprom = LoadImage("e.hex", 1024);
        const std::string serial(eeprom.begin() + 0x10, eeprom.begin() + 0x16);
        if (chipFlash == std::vector<uint8_t>(0x8000, 0xFF) && eeprom == std::vector<uint8_t>(1024, 0xFF))
            continue;
        EXPECT_EQ(serial, lastSerial[port]);
        chipFlash.resize(flash.size());
        EXPECT_TRUE(chipFlash == flash);
    }
}

// Two produce runs on one station's log share its store: the second does
// its boards while the first goes on, and every number stays its own, with
// none skipped.
TEST_F(CliSim, SecondProduceOnTheSameLogTakesNumbersOfItsOwn)
{
    const std::vector<uint8_t> flash = Pattern(0x800, 6);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x800));
    const std::string produce = "--chip ATmega328P produce --flash fw.hex --serial-start 1 --serial-address 0x10 "
                                "--serial-memory eeprom --serial-format ascii:SN%04u --log prod.csv";
    Child first(Command(produce, "USBASP_SIM_TIMING=usb USBASP_SIM_FAULT=swap-boards=1"));
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(Child::WaitFor(std::chrono::seconds(60), [&] { return !Boards(ReadFile(dir + "/prod.csv")).empty(); }))
        << ReadFile(dir + "/out.txt") << ReadFile(dir + "/err.txt");

    Child second(Command(produce + " --boards 2",
                         "USBASP_SIM_STATE='" + dir + "/second.state' USBASP_SIM_FAULT=swap-boards=1", "second-"));
    ASSERT_GT(second.Pid(), 0);
    const std::optional<int> done = second.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(done) << "the second run did not end";
    ASSERT_TRUE(WIFEXITED(*done));
    EXPECT_EQ(WEXITSTATUS(*done), 0) << ReadFile(dir + "/second-out.txt") << ReadFile(dir + "/second-err.txt");
    EXPECT_NE(ReadFile(dir + "/second-out.txt").find("passed 2, failed 0"), std::string::npos);

    ASSERT_EQ(kill(first.Pid(), SIGINT), 0);
    const std::optional<int> status = first.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "still running a minute after Ctrl-C";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadFile(dir + "/out.txt") << ReadFile(dir + "/err.txt");

    const std::vector<std::vector<std::string>> boards = Boards(ReadFile(dir + "/prod.csv"));
    std::set<std::string> serials;
    for (const std::vector<std::string>& board : boards)
    {
        ASSERT_EQ(board.size(), 7u);
        EXPECT_EQ(board[4], "PASS") << board[3];
        EXPECT_TRUE(serials.insert(board[3]).second) << board[3] << " given twice";
    }
    const std::vector<std::vector<std::string>> records = Records("--log prod.csv");
    ASSERT_EQ(records.size(), boards.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i][kRecordSerial], std::to_string(i + 1)) << "no number skipped";
}

// A second Ctrl-C while a board is still being finished ends the program at
// once, by the signal. The number of the board left half done is not given
// again, and the lock went with the process: the next run goes on.
TEST_F(CliSim, SecondCtrlCQuitsProduceAtOnce)
{
    const std::vector<uint8_t> flash = Pattern(0x1000, 7);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x1000));
    const std::string produce = "--chip ATmega328P produce --flash fw.hex --serial-start 1 --serial-address 0x10 "
                                "--serial-memory eeprom --serial-format ascii:SN%04u --log prod.csv";
    // At 8 kHz a board takes about half a minute.
    Child cli(Command("--isp-clock 8kHz " + produce, "USBASP_SIM_TIMING=usb"));
    ASSERT_GT(cli.Pid(), 0);
    const auto programming = [&] {
        const auto states = StateLines(ReadFile(dir + "/out.txt"));
        return states.size() == 1 && states.begin()->second.back().rfind("programming ", 0) == 0;
    };
    ASSERT_TRUE(Child::WaitFor(std::chrono::seconds(60), programming)) << ReadFile(dir + "/err.txt");
    ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
    ASSERT_TRUE(Child::WaitFor(std::chrono::seconds(10), [&] {
        return ReadFile(dir + "/out.txt").find("Ctrl-C again quits at once") != std::string::npos;
    })) << ReadFile(dir + "/out.txt");
    ASSERT_TRUE(programming()) << "the board is still under way";
    ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
    const std::optional<int> status = cli.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "still running after a second Ctrl-C";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "ended by itself with status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    EXPECT_TRUE(Boards(ReadFile(dir + "/prod.csv")).empty());
    // The number of the board left half done is recorded as taken.
    const std::vector<std::vector<std::string>> records = Records("--log prod.csv");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][kRecordSerial], "1");
    EXPECT_EQ(records[0][kRecordResult], "started");

    ASSERT_EQ(Cli(produce + " --boards 1"), 0) << err << out;
    const std::vector<std::vector<std::string>> boards = Boards(ReadFile(dir + "/prod.csv"));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0][3], "SN0002");
    EXPECT_EQ(boards[0][4], "PASS");
}

// Files that load but hold no data would only erase the chip: the console
// refuses them before the chip is touched, and produce before any board.
TEST_F(CliSim, FlashFilesWithoutDataAreRefused)
{
    const struct
    {
        const char* name;
        std::string content;
    } files[] = {
        {"end.hex", ":00000001FF\n"},
        {"endfirst.hex", ":00000001FF\n:100000000C9434000C9446000C9446000C9446006A\n"},
        {"empty.bin", ""},
        {"header.srec", "S00600004844521B\nS9030000FC\n"},
    };
    const std::vector<uint8_t> program = Pattern(0x100, 9);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", program.data(), 0x100));
    ASSERT_EQ(Cli("--chip ATmega328P --quiet write flash fw.hex"), 0) << err;
    for (const auto& f : files)
    {
        WriteFile(dir + "/" + f.name, f.content);
        const std::string reason = std::string("vornix-avr-cli: ") + f.name +
                                   ": the file holds no flash data; writing it would only erase the chip (the "
                                   "erase command does that)\n";
        EXPECT_EQ(Cli(std::string("--chip ATmega328P write flash ") + f.name), 2) << f.name;
        EXPECT_EQ(err, reason) << f.name;
        EXPECT_EQ(out, "") << f.name << ": no banner, the chip untouched";
        EXPECT_EQ(Cli(std::string("--chip ATmega328P produce --boards 1 --log p.csv --flash ") + f.name), 2)
            << f.name;
        EXPECT_EQ(err, "vornix-avr-cli: the flash image is blank: load the firmware before a production run\n")
            << f.name;
    }
    ASSERT_EQ(Cli("--chip ATmega328P --quiet verify flash fw.hex"), 0) << "the program is still there: " << out;
}

// A pipe, a device or a folder where a file is named is refused at once with
// what it is, before the chip is touched: none is waited on, none is said to
// be missing, and no log line is written to /dev/full.
TEST_F(CliSim, WhatIsNoRegularFileIsRefusedAtOnceSayingWhatItIs)
{
    const std::vector<uint8_t> program = Pattern(0x100, 5);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", program.data(), 0x100));
    for (const char* pipe : {"p.toml", "log.csv", "s.next-serial", "in.hex"})
        ASSERT_EQ(mkfifo((dir + "/" + pipe).c_str(), 0644), 0) << pipe;
    ASSERT_EQ(mkdir((dir + "/folder.hex").c_str(), 0755), 0);
    const std::string produce = "--chip ATmega328P produce --flash fw.hex --boards 1 ";
    const std::string serial = "--serial-start 1 --serial-address 0 --serial-memory eeprom --serial-format u16le ";
    const struct
    {
        std::string args;
        std::string file;
    } cases[] = {
        {"--project p.toml write all", "p.toml"},
        {"--project p.toml " + produce, "p.toml"},
        {produce + "--log log.csv", "log.csv"},
        {produce + "--log /dev/full", "/dev/full"},
        {produce + serial + "--log s.csv", "s.next-serial"},
        {"--chip ATmega328P write flash in.hex", "in.hex"},
        {"--chip ATmega328P write flash folder.hex", "folder.hex"},
        {"--chip ATmega328P write eeprom /dev/zero", "/dev/zero"},
        {"--chip ATmega328P restore folder.hex", "folder.hex"},
        {"--chip ATmega328P verify flash in.hex", "in.hex"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Cli(c.args), 2) << c.args;
        EXPECT_EQ(err, "vornix-avr-cli: " + c.file + ": not a regular file (a folder, device, pipe or socket)\n")
            << c.args;
        EXPECT_EQ(out.find("Found:"), std::string::npos) << c.args << ": the chip untouched\n" << out;
    }
    EXPECT_FALSE(wxFileExists(dir + "/s.csv")) << "the log is left alone when the serial numbers are refused";
}

// On a full disk (here: a file size limit just past the log's header) the
// first board's line does not reach the log: the run stops before the next
// board, says so and fails, instead of counting boards nobody can trace.
TEST_F(CliSim, ProduceStopsWhenTheLogTakesNoLine)
{
    const std::vector<uint8_t> flash = Pattern(0x400, 6);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x400));
    // Room for the store beside it, not for a line more of the log.
    const std::string header = "time,programmer,signature,serial,result,seconds,reason\n";
    WriteFile(dir + "/full.csv", header + std::string(262144 - header.size() - 8, '#') + "\n");
    const std::string command =
        "trap '' XFSZ; ulimit -f 512; " +
        Command("--chip ATmega328P produce --flash fw.hex --boards 4 --log full.csv",
                "USBASP_SIM_DEVICES=1 USBASP_SIM_FAULT=swap-boards=1");
    const int status = std::system(command.c_str());
    out = ReadFile(dir + "/out.txt");
    err = ReadFile(dir + "/err.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << err << out;
    EXPECT_NE(out.find("passed 1, failed 0"), std::string::npos) << out;
    // The virtual chip's own state file meets the limit too and says so first.
    EXPECT_EQ(err.substr(err.rfind("vornix-avr-cli:")),
              "vornix-avr-cli: The production log cannot be written (full.csv: File too large): the run stopped "
              "before the next board.\n");
    EXPECT_EQ(ReadFile(dir + "/full.csv").size(), 262144u) << "no part of a line";
}

// The project's EEPROM file that is missing is said to be missing (it was
// once called corrupt), and one that is a folder is said to be a folder.
TEST_F(CliSim, WriteAllNamesWhatIsWrongWithTheProjectsEEPROMFile)
{
    const std::vector<uint8_t> program = Pattern(0x100, 7);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", program.data(), 0x100));
    ASSERT_EQ(mkdir((dir + "/folder.eep").c_str(), 0755), 0);
    const struct
    {
        const char* eeprom;
        const char* reason;
    } cases[] = {
        {"missing.eep", "Hex File NOT Found !"},
        {"folder.eep", "not a regular file (a folder, device, pipe or socket)"},
    };
    for (const auto& c : cases)
    {
        WriteFile(dir + "/p.toml", std::string("chip = \"ATmega328P\"\nflash = \"fw.hex\"\neeprom = \"") + c.eeprom +
                                       "\"\n");
        EXPECT_EQ(Cli("--project p.toml write all fw.hex"), 2) << c.eeprom;
        EXPECT_EQ(err, "vornix-avr-cli: " + dir + "/" + c.eeprom + ": " + c.reason + "\n");
        EXPECT_EQ(out, "") << "the chip untouched";
    }
}

// For scripts: "-" (and /dev/stdout) is standard output with the log on the
// error output, "-" to write is standard input, and a read writes the format
// its file's name says, or is refused before the chip is touched.
TEST_F(CliSim, ScriptsUseStandardStreamsAndTheFormatTheNameSays)
{
    std::vector<uint8_t> flash = Pattern(0x1000, 11);
    flash[0xFFF] = 0xFF; // trailing erased bytes: left out of raw files
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x1000));
    ASSERT_EQ(Cli("--chip ATmega328P write flash fw.hex"), 0) << err;
    const std::vector<uint8_t> expected(flash.begin(), flash.begin() + 0x1000);

    for (const char* name : {"-", "/dev/stdout"})
    {
        ASSERT_EQ(Cli(std::string("--chip ATmega328P read flash ") + name), 0) << err;
        EXPECT_NE(err.find("Found: ATmega328P\n"), std::string::npos) << "the log goes to the error output: " << err;
        WriteFile(dir + "/piped.hex", out);
        EXPECT_EQ(LoadImage("piped.hex", 0x1000), expected) << name;
    }
    const struct
    {
        const char* name;
        FileFormat format;
    } formats[] = {{"b.bin", FileFormat::Binary},  {"b.srec", FileFormat::SRecord}, {"b.s19", FileFormat::SRecord},
                   {"b.ihx", FileFormat::IntelHex}, {"b.EEP", FileFormat::IntelHex}};
    for (const auto& f : formats)
    {
        ASSERT_EQ(Cli(std::string("--chip ATmega328P --quiet read flash ") + f.name), 0) << err;
        // Content first: a raw file is told by its extension only.
        EXPECT_EQ(DetectFileFormat(dir + "/" + f.name), f.format) << f.name;
        std::vector<uint8_t> back(0x1000, 0);
        const MemoryFileLoad load = LoadMemoryFile(dir + "/" + f.name, FileMemory::Flash, back.data(), 0x1000, nullptr);
        EXPECT_EQ(load.result, HEX_LOAD_OK) << f.name << ": " << load.reason;
        EXPECT_EQ(back, expected) << f.name;
    }
    EXPECT_EQ(testenv::ReadBytes(dir + "/b.bin").size(), 0xFFFu) << "raw ends at the last programmed byte";

    EXPECT_EQ(Cli("--chip ATmega328P read flash b.txt"), 2);
    EXPECT_NE(err.find("b.txt: the name says no file format"), std::string::npos) << err;
    EXPECT_EQ(out.find("Autodetecting"), std::string::npos) << "the chip was touched:\n" << out;

    // Standard input: another image written through a pipe.
    const std::vector<uint8_t> other = Pattern(0x800, 12);
    ASSERT_TRUE(SaveHexFile(dir + "/other.hex", other.data(), 0x800));
    ASSERT_EQ(Cli("--chip ATmega328P write flash - <other.hex"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P verify flash - <other.hex"), 0) << err;
    ASSERT_EQ(Cli("--chip ATmega328P read flash -"), 0) << err;
    WriteFile(dir + "/piped.hex", out);
    std::vector<uint8_t> otherWhole(other);
    otherWhole.resize(0x1000, 0xFF);
    EXPECT_EQ(LoadImage("piped.hex", 0x1000), otherWhole);
}

// --no-erase leaves the chip's bits that are already cleared, which the
// verification then finds; --no-verify does not read back.
TEST_F(CliSim, NoEraseAndNoVerifyForOneRun)
{
    std::vector<uint8_t> first(0x400, 0x0F), second(0x400, 0xF0);
    ASSERT_TRUE(SaveHexFile(dir + "/a.hex", first.data(), 0x400));
    ASSERT_TRUE(SaveHexFile(dir + "/b.hex", second.data(), 0x400));
    ASSERT_EQ(Cli("--chip ATmega328P write flash a.hex"), 0) << err;
    EXPECT_EQ(Cli("--chip ATmega328P --no-erase write flash b.hex"), 1);
    EXPECT_NE(out.find("Mismatch at Location 0x00000000"), std::string::npos) << out;
    ASSERT_EQ(Cli("--chip ATmega328P --no-erase --no-verify write flash b.hex"), 0) << err;
    EXPECT_EQ(out.find("Verif"), std::string::npos) << out;
    EXPECT_EQ(out.find("Erasing"), std::string::npos) << out;
    ASSERT_EQ(Cli("--chip ATmega328P --quiet read flash c.bin"), 0) << err;
    EXPECT_EQ(testenv::ReadBytes(dir + "/c.bin"), std::vector<uint8_t>(0x400, 0x00)) << "0x0F & 0xF0 on the chip";
}

// --json: one object per command on standard output, the log left out.
TEST_F(CliSim, JsonGivesOneObjectPerCommand)
{
    const std::vector<uint8_t> flash = Pattern(0x300, 21);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x300));
    std::vector<uint8_t> other = flash;
    other[0x102] ^= 0xFF;
    ASSERT_TRUE(SaveHexFile(dir + "/other.hex", other.data(), 0x300));
    const auto object = [this](const std::string& args, int status) {
        EXPECT_EQ(Cli("--chip ATmega328P --json " + args), status) << err;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line:\n" << out;
        const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << out;
        EXPECT_EQ(parsed.value("status", -1), status) << out;
        EXPECT_EQ(parsed.value("ok", status != 0), status == 0) << out;
        EXPECT_EQ(parsed.value("chip", ""), "ATmega328P") << out;
        return parsed;
    };

    nlohmann::json o = object("write flash fw.hex", 0);
    EXPECT_EQ(o["command"], "write");
    EXPECT_EQ(o["memory"], "flash");
    EXPECT_EQ(o["file"], "fw.hex");
    EXPECT_EQ(o["bytes"], 0x300);
    EXPECT_EQ(o["verified"], true);
    EXPECT_EQ(o["signature"], "1E 95 0F");
    EXPECT_TRUE(o["mismatches"].empty());

    o = object("verify flash other.hex", 1);
    ASSERT_TRUE(o.contains("first_mismatch")) << o;
    EXPECT_EQ(o["first_mismatch"]["address"], 0x102);
    EXPECT_EQ(o["first_mismatch"]["chip"], flash[0x102]);
    EXPECT_EQ(o["first_mismatch"]["file"], other[0x102]);
    EXPECT_EQ(o["mismatches"].size(), 1u);
    EXPECT_EQ(o["error"], "Mismatch at Location 0x00000102");

    o = object("write fuses --low E2", 0);
    EXPECT_EQ(o["fuses"]["low"], "E2");
    o = object("read fuses", 0);
    EXPECT_EQ(o["fuses"]["low"], "E2");
    EXPECT_EQ(o["fuses"]["high"], "D9");

    o = object("write fuses --high 59", 2);
    ASSERT_EQ(o["warnings"].size(), 1u) << o;
    EXPECT_NE(o["warnings"][0].get<std::string>().find("RSTDISBL"), std::string::npos) << o;

    EXPECT_EQ(Cli("--json chips"), 2);
    EXPECT_EQ(err, "vornix-avr-cli: --json is for read, write, verify, erase, backup, restore and convert\n");
    EXPECT_EQ(Cli("--chip ATmega328P --json read flash -"), 2);
    EXPECT_EQ(out, "");
}

// write all of a HEX and an EEP file: both memories in one run; a broken
// EEPROM file stops it before the chip is touched.
TEST_F(CliSim, WriteAllTakesAFlashAndAnEepromFile)
{
    const std::vector<uint8_t> flash = Pattern(0x600, 31);
    ASSERT_TRUE(SaveHexFile(dir + "/main.hex", flash.data(), 0x600));
    const std::vector<uint8_t> eeprom = Pattern(1024, 32);
    ASSERT_TRUE(SaveHexFile(dir + "/main.eep", eeprom.data(), 1024));
    WriteFile(dir + "/broken.eep", ":10000000FFFF\n");

    EXPECT_EQ(Cli("--chip ATmega328P write all main.hex broken.eep"), 2);
    EXPECT_NE(err.find("broken.eep: "), std::string::npos) << err;
    EXPECT_EQ(out.find("Autodetecting"), std::string::npos) << "the chip was touched:\n" << out;

    ASSERT_EQ(Cli("--chip ATmega328P write all main.hex main.eep"), 0) << err;
    EXPECT_NE(out.find("Flash Memory Verification Success\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EEPROM Memory Verification Success\n"), std::string::npos) << out;
    EXPECT_EQ(Cli("--chip ATmega328P --quiet verify flash main.hex"), 0) << out;
    EXPECT_EQ(Cli("--chip ATmega328P --quiet verify eeprom main.eep"), 0) << out;
}

// Codes from a scanner on standard input become the boards' numbers; one
// that is no number, does not fit the format or is recorded already is
// refused, and the next one is read. The store's counter is not used.
TEST_F(CliSim, ProduceTakesScannedSerialNumbersFromStandardInput)
{
    const std::vector<uint8_t> flash = Pattern(0x400, 9);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x400));
    const std::string produce = "--chip ATmega328P produce --flash fw.hex --serial-from stdin --serial-address 0x10 "
                                "--serial-memory eeprom --serial-format u16le --log scan.csv --boards 2";
    const std::string command = "printf 'abc\\n70000\\n\\n5\\n5\\n6\\n' | { " +
                                Command(produce, "USBASP_SIM_TIMING=usb USBASP_SIM_FAULT=swap-boards=1") + "; }";
    const int status = std::system(command.c_str());
    out = ReadFile(dir + "/out.txt");
    err = Errors(dir + "/err.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << err;
    EXPECT_EQ(err, "vornix-avr-cli: \"abc\" is not a serial number; scan another code\n"
                   "vornix-avr-cli: serial number 70000 does not fit the format; scan another code\n"
                   "vornix-avr-cli: serial number 5 is already recorded; scan another code\n");
    const std::vector<std::vector<std::string>> records = Records("--log scan.csv");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][kRecordSerial], "5");
    EXPECT_EQ(records[1][kRecordSerial], "6");
    ASSERT_EQ(Cli("--chip ATmega328P read eeprom e.hex"), 0) << err;
    const std::vector<uint8_t> eeprom = LoadImage("e.hex", 1024);
    EXPECT_EQ(eeprom[0x10] | eeprom[0x11] << 8, 6) << "the last board holds its number";

    // Out of codes: the run stops and says why.
    EXPECT_EQ(Cli(produce + " </dev/null", "USBASP_SIM_FAULT=swap-boards=1"), 1) << out;
    EXPECT_EQ(err, "vornix-avr-cli: no more serial numbers on standard input\n");
}

// A line: station processes on one PostgreSQL server, two and then eight at
// once (one programmer each, boards swapped by the simulated operator), then
// one killed at moments of its run. Every number is given once, none is
// skipped but for spoilt boards and boards a kill left half done, and a
// station's last board holds its number.
TEST_F(CliSim, StationsOnOnePostgresServerGiveEachNumberOnce)
{
    PostgresServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << "the test's PostgreSQL server did not start: " << error;
    const std::string db = " --db '" + server.Connection() + "'";
    const std::vector<uint8_t> flash = Pattern(0x400, 8);
    ASSERT_TRUE(SaveHexFile(dir + "/fw.hex", flash.data(), 0x400));
    const std::string produce = "--chip ATmega328P produce --flash fw.hex --serial-start 1 --serial-address 0x10 "
                                "--serial-memory eeprom --serial-format u32le" + db;
    const auto station = [&](int n, const std::string& args, const std::string& faults = "swap-boards=1") {
        const std::string name = "s" + std::to_string(n);
        return Command(produce + " --log " + name + ".csv --station " + name + " " + args,
                       "USBASP_SIM_TIMING=usb USBASP_SIM_STATE='" + dir + "/" + name + ".state' 'USBASP_SIM_FAULT=" +
                           faults + "'",
                       name + "-");
    };
    int stations = 0;
    for (int count : {2, 8})
    {
        std::vector<std::unique_ptr<Child>> line;
        for (int i = 0; i < count; ++i, ++stations)
            line.push_back(std::make_unique<Child>(
                // One station's chip is the wrong one: its board fails.
                count == 8 && i == 3 ? station(stations, "--boards 1", "swap-boards=1,wrong-chip=ATtiny85")
                                     : station(stations, "--boards 3")));
        for (int i = 0; i < count; ++i)
        {
            const std::string name = dir + "/s" + std::to_string(stations - count + i);
            const std::optional<int> status = line[i]->Wait(std::chrono::seconds(60));
            ASSERT_TRUE(status && WIFEXITED(*status)) << ReadFile(name + "-out.txt") << ReadFile(name + "-err.txt");
            EXPECT_EQ(WEXITSTATUS(*status), count == 8 && i == 3 ? 1 : 0)
                << ReadFile(name + "-out.txt") << ReadFile(name + "-err.txt");
        }
    }

    // Killed while it works, five times; each restart goes on.
    for (int kill = 0; kill < 5; ++kill)
    {
        Child killed(station(stations, ""));
        const std::string out = dir + "/s" + std::to_string(stations) + "-out.txt";
        ASSERT_TRUE(Child::WaitFor(std::chrono::seconds(60), [&] {
            return ReadFile(out).find(kill % 2 ? ": PASS" : ": programming") != std::string::npos;
        })) << ReadFile(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(37 * kill));
        ASSERT_EQ(::kill(killed.Pid(), SIGKILL), 0);
        ASSERT_TRUE(killed.Wait(std::chrono::seconds(10)));
    }

    const std::vector<std::vector<std::string>> records = Records(db);
    std::map<uint64_t, std::vector<std::string>> bySerial;
    std::map<std::string, uint64_t> lastPass; // of each station
    for (const std::vector<std::string>& record : records)
    {
        const uint64_t serial = std::stoull(record[kRecordSerial]);
        EXPECT_TRUE(bySerial.emplace(serial, record).second) << serial << " given twice";
        const std::string& result = record[kRecordResult];
        EXPECT_TRUE(result == "PASS" || (result == "FAIL" && record[kRecordSpoilt] == "yes") || result == "started")
            << serial << " " << result;
        if (result == "PASS")
            lastPass[record[kRecordStation]] = serial;
    }
    ASSERT_FALSE(bySerial.empty());
    EXPECT_EQ(bySerial.begin()->first, 1u);
    EXPECT_EQ(bySerial.rbegin()->first, bySerial.size()) << "no number skipped";
    EXPECT_GE(bySerial.size(), 28u) << "28 boards of the runs, and those of the killed station";
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::vector<std::string>& r) { return r[kRecordResult] == "FAIL"; }),
              1)
        << "the wrong chip's board";

    for (const std::string name : {"s0", "s6"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(Cli("--chip ATmega328P read eeprom e.hex", "USBASP_SIM_STATE='" + dir + "/" + name + ".state'"), 0)
            << err;
        const std::vector<uint8_t> eeprom = LoadImage("e.hex", 1024);
        const uint32_t held = eeprom[0x10] | eeprom[0x11] << 8 | eeprom[0x12] << 16 | uint32_t(eeprom[0x13]) << 24;
        EXPECT_EQ(held, lastPass[name]);
    }
}
