#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "CliOptions.h"

namespace
{
std::vector<std::string> Split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}
}

TEST(CliArguments, CommandsAndOptions)
{
    CliOptions o;
    std::string error;

    ASSERT_TRUE(ParseCliArguments(Split("write all main.hex main.eep"), o, error)) << error;
    EXPECT_EQ(o.memory, CliMemory::All);
    EXPECT_EQ(o.file, "main.hex");
    EXPECT_EQ(o.eepromFile, "main.eep");
    EXPECT_FALSE(ParseCliArguments(Split("write flash main.hex main.eep"), o, error));
    EXPECT_EQ(error, "usage: write flash|eeprom|all FILE");

    ASSERT_TRUE(ParseCliArguments(Split("--chip ATmega8 --force read eeprom out.eep"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::ReadMemory);
    EXPECT_EQ(o.memory, CliMemory::EEPROM);
    EXPECT_EQ(o.file, "out.eep");
    EXPECT_EQ(o.chip, "ATmega8");
    EXPECT_TRUE(o.force);
    EXPECT_FALSE(o.quiet);

    ASSERT_TRUE(ParseCliArguments(Split("write flash fw.hex --quiet --chip=ATtiny13"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::WriteMemory);
    EXPECT_EQ(o.memory, CliMemory::Flash);
    EXPECT_EQ(o.chip, "ATtiny13");
    EXPECT_TRUE(o.quiet);

    ASSERT_TRUE(ParseCliArguments(Split("write fuses --low e2 --lock 0x3C"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::WriteFuses);
    EXPECT_EQ(o.lowFuse, uint8_t(0xE2));
    EXPECT_EQ(o.lockByte, uint8_t(0x3C));
    EXPECT_FALSE(o.highFuse.has_value());
    EXPECT_FALSE(o.extFuse.has_value());

    ASSERT_TRUE(ParseCliArguments(Split("fuses --ext 5 --low 62"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::ShowFuses);
    EXPECT_EQ(o.lowFuse, uint8_t(0x62));
    EXPECT_EQ(o.extFuse, uint8_t(0x05));
    EXPECT_FALSE(o.highFuse.has_value());

    ASSERT_TRUE(ParseCliArguments(Split("write all prog.elf --fuses-from-file"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::WriteMemory);
    EXPECT_EQ(o.memory, CliMemory::All);
    EXPECT_TRUE(o.fusesFromFile);
    ASSERT_TRUE(ParseCliArguments(Split("verify eeprom data.eep"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::VerifyMemory);
    EXPECT_EQ(o.memory, CliMemory::EEPROM);
    EXPECT_FALSE(o.fusesFromFile);
    ASSERT_TRUE(ParseCliArguments(Split("restore board.elf"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::Restore);
    EXPECT_EQ(o.file, "board.elf");

    ASSERT_TRUE(ParseCliArguments(Split("convert --eeprom in.hex out.eep"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::Convert);
    EXPECT_EQ(o.memory, CliMemory::EEPROM);
    EXPECT_EQ(o.file, "in.hex");
    EXPECT_EQ(o.output, "out.eep");

    EXPECT_FALSE(o.ispClock.has_value()) << "no --isp-clock: the program's setting";
    const struct
    {
        const char* line;
        int option;
    } clocks[] = {{"--isp-clock auto erase", 0},      {"--isp-clock 1.5MHz erase", 12},
                  {"--isp-clock=187.5kHz erase", 9}, {"erase --isp-clock 500hz", 1},
                  {"--isp-clock 93.75kHz erase", 8}};
    for (const auto& c : clocks)
    {
        ASSERT_TRUE(ParseCliArguments(Split(c.line), o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.ispClock, c.option) << c.line;
    }
    ASSERT_TRUE(ParseCliArguments({"uart", "--send", "-x y", "--listen", "0.5"}, o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::Uart);
    EXPECT_EQ(o.sendText, std::optional<std::string>("-x y")) << "the value is taken whatever it looks like";
    EXPECT_DOUBLE_EQ(o.listenSeconds, 0.5);
    ASSERT_TRUE(ParseCliArguments(Split("uart"), o, error)) << error;
    EXPECT_FALSE(o.sendText.has_value());
    EXPECT_DOUBLE_EQ(o.listenSeconds, 1.0);
    ASSERT_TRUE(ParseCliArguments(Split("--send= uart"), o, error)) << error;
    EXPECT_EQ(o.sendText, std::optional<std::string>(""));
    ASSERT_TRUE(ParseCliArguments(Split("mpu6050 --count 25"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::Mpu6050);
    EXPECT_EQ(o.readingCount, 25);
    ASSERT_TRUE(ParseCliArguments(Split("mpu6050"), o, error)) << error;
    EXPECT_EQ(o.readingCount, 1);

    const struct
    {
        const char* line;
        CliCommand command;
    } simple[] = {{"chips", CliCommand::Chips},         {"erase", CliCommand::Erase},
                  {"read fuses", CliCommand::ReadFuses}, {"--help", CliCommand::Help},
                  {"read --help", CliCommand::Help}};
    for (const auto& c : simple)
    {
        ASSERT_TRUE(ParseCliArguments(Split(c.line), o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.command, c.command) << c.line;
    }
}

TEST(CliArguments, UsageErrorsGiveAReason)
{
    const struct
    {
        const char* line;
        const char* reason;
    } cases[] = {
        {"", "no command given"},
        {"burn", "unknown command \"burn\""},
        {"--verbose chips", "unknown option --verbose"},
        {"erase -- x", "usage: erase"},
        {"-- -x chips", "unknown command \"-x\""},
        {"-- burn", "unknown command \"burn\""},
        // A second value is refused, not taken over the first.
        {"--chip ATmega8 --chip ATmega16 erase", "--chip is given more than once"},
        {"--low E2 write fuses --low E3", "--low is given more than once"},
        {"produce --flash a.hex --log a.csv --log b.csv", "--log is given more than once"},
        {"--isp-clock auto erase --isp-clock=8kHz", "--isp-clock is given more than once"},
        {"--force=0 erase", "unknown option --force=0"},
        {"read flash -1", "unknown option -1"},
        {"write fuses --low 100 --low E2", "invalid value for --low: \"100\" (a hexadecimal byte, 00 to FF)"},
        {"chips extra", "usage: chips"},
        {"read", "usage: read flash|eeprom FILE, or read fuses"},
        {"read lfuse x", "usage: read flash|eeprom FILE, or read fuses"},
        {"write flash", "usage: write flash|eeprom|all FILE"},
        {"write flash a b", "usage: write flash|eeprom|all FILE"},
        {"read all x.hex", "usage: read flash|eeprom FILE, or read fuses"},
        {"verify all x.hex", "usage: verify flash|eeprom FILE"},
        {"verify fuses", "usage: verify flash|eeprom FILE"},
        {"backup", "usage: backup FILE"},
        {"restore a b", "usage: restore FILE"},
        {"read flash x.hex --fuses-from-file", "--fuses-from-file belongs to write flash|eeprom|all"},
        {"write fuses", "write fuses needs at least one of --low, --high, --ext and --lock"},
        {"write fuses --low", "missing value after --low"},
        {"write fuses --low 100", "invalid value for --low: \"100\" (a hexadecimal byte, 00 to FF)"},
        {"write fuses --high XY", "invalid value for --high: \"XY\" (a hexadecimal byte, 00 to FF)"},
        {"write fuses --ext -1", "invalid value for --ext: \"-1\" (a hexadecimal byte, 00 to FF)"},
        {"read fuses --low 12", "--low, --high, --ext and --lock belong to write fuses and fuses"},
        {"fuses", "fuses needs at least one of --low, --high and --ext (and no --lock)"},
        {"fuses --low 62 --lock 3F", "fuses needs at least one of --low, --high and --ext (and no --lock)"},
        {"fuses --ext 5 x", "usage: fuses --low XX [--high XX] [--ext XX] [--from LL[,HH[,EE]]]"},
        {"--chip", "missing value after --chip"},
        {"erase --isp-clock", "missing value after --isp-clock"},
        {"--isp-clock 3MHz erase", "invalid value for --isp-clock: \"3MHz\" (auto, or 1.5MHz, 750kHz ... 500Hz)"},
        {"--isp-clock=187.5 erase", "invalid value for --isp-clock: \"187.5\" (auto, or 1.5MHz, 750kHz ... 500Hz)"},
        {"convert in out", "convert needs --flash or --eeprom"},
        {"convert --flash --eeprom in out", "give only one of --flash and --eeprom"},
        {"convert --flash in", "usage: convert --flash|--eeprom IN OUT"},
        {"read flash x.hex --flash", "--flash and --eeprom belong to convert"},
        {"uart extra", "usage: uart [--send TEXT] [--listen SECONDS]"},
        {"uart --send", "missing value after --send"},
        {"uart --listen -1", "invalid value for --listen: \"-1\" (seconds, 0 to 86400)"},
        {"uart --listen 1s", "invalid value for --listen: \"1s\" (seconds, 0 to 86400)"},
        {"uart --listen nan", "invalid value for --listen: \"nan\" (seconds, 0 to 86400)"},
        {"uart --listen 0x10", "invalid value for --listen: \"0x10\" (seconds, 0 to 86400)"},
        {"uart --listen 1e1", "invalid value for --listen: \"1e1\" (seconds, 0 to 86400)"},
        {"uart --listen +2", "invalid value for --listen: \"+2\" (seconds, 0 to 86400)"},
        {"uart --listen 1.2.3", "invalid value for --listen: \"1.2.3\" (seconds, 0 to 86400)"},
        {"uart --listen .", "invalid value for --listen: \".\" (seconds, 0 to 86400)"},
        {"--chip= erase", "invalid value for --chip: \"\" (a chip name or avrdude part id)"},
        {"mpu6050 --count 0", "invalid value for --count: \"0\" (1 to 1000000)"},
        {"mpu6050 --count 2x", "invalid value for --count: \"2x\" (1 to 1000000)"},
        {"mpu6050 --listen 2", "--send and --listen belong to uart"},
        {"erase --send hi", "--send and --listen belong to uart"},
        {"uart --count 2", "--count belongs to mpu6050"},
    };
    for (const auto& c : cases)
    {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(ParseCliArguments(Split(c.line), o, error)) << c.line;
        EXPECT_EQ(error, c.reason) << c.line;
    }
    // An empty word cannot be written in the lines above.
    CliOptions o;
    std::string error;
    EXPECT_FALSE(ParseCliArguments({"--chip", "", "erase"}, o, error));
    EXPECT_EQ(error, "invalid value for --chip: \"\" (a chip name or avrdude part id)");
    // An empty file name would reach the chip before the save refused it.
    const std::vector<std::vector<std::string>> emptyFiles = {
        {"read", "flash", ""}, {"write", "eeprom", ""}, {"verify", "flash", ""},  {"backup", ""},
        {"restore", ""},       {"convert", "--flash", "in.hex", ""}, {"convert", "--eeprom", "", "out.hex"}};
    for (const std::vector<std::string>& args : emptyFiles)
    {
        EXPECT_FALSE(ParseCliArguments(args, o, error)) << args[0];
        EXPECT_EQ(error, "invalid file name: \"\" (name a file)") << args[0];
    }
}

// "--" ends the options: the words after it are the command's, also when
// they begin with a dash; without a command before it, the first is the
// command.
TEST(CliArguments, DoubleDashEndsTheOptions)
{
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(Split("--chip ATmega8 write flash -- -fw.hex"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::WriteMemory);
    EXPECT_EQ(o.file, "-fw.hex");
    EXPECT_EQ(o.chip, "ATmega8");
    ASSERT_TRUE(ParseCliArguments(Split("--quiet -- read eeprom --out.eep"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::ReadMemory);
    EXPECT_EQ(o.memory, CliMemory::EEPROM);
    EXPECT_EQ(o.file, "--out.eep");
    EXPECT_TRUE(o.quiet);
    ASSERT_TRUE(ParseCliArguments(Split("convert --flash -- --chip x.hex"), o, error)) << error;
    EXPECT_EQ(o.file, "--chip");
    EXPECT_EQ(o.output, "x.hex");
    EXPECT_EQ(o.chip, "") << "an option's name after -- is a word";
    ASSERT_TRUE(ParseCliArguments(Split("erase --"), o, error)) << error;
    EXPECT_EQ(o.command, CliCommand::Erase);
}

// "COMMAND --help" gives that command's own help: its usage line and its options.
TEST(CliArguments, CommandHelp)
{
    const std::string write = CliCommandHelp({"--chip", "m328p", "write", "--help"});
    EXPECT_NE(write.find("Usage: vornix-avr-cli [OPTIONS] write flash|eeprom|all FILE"), std::string::npos) << write;
    for (const char* option : {"--fuses-from-file", "--low XX", "--lock XX"})
        EXPECT_NE(write.find(option), std::string::npos) << option << " in\n" << write;
    EXPECT_EQ(write.find("--count"), std::string::npos) << write;

    const std::string uart = CliCommandHelp({"uart", "-h"});
    EXPECT_NE(uart.find("--listen SECONDS"), std::string::npos) << uart;
    EXPECT_EQ(uart.find("--low"), std::string::npos) << uart;

    EXPECT_EQ(CliCommandHelp({"--help"}), "") << "the program's usage, not a command's";
    EXPECT_EQ(CliCommandHelp({"write", "flash", "fw.hex"}), "");
    EXPECT_EQ(CliCommandHelp({"write", "--low", "--help"}), "") << "--help is the value of --low here";
}

TEST(CliArguments, Produce)
{
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(Split("--chip m328p produce --flash=fw.hex --eeprom d.eep --boards 3 --serial-start "
                                        "0x10 --serial-step 2 --serial-address 32 --serial-memory flash "
                                        "--serial-format ascii:SN%06u --log run.csv"),
                                  o, error))
        << error;
    EXPECT_EQ(o.command, CliCommand::Produce);
    EXPECT_EQ(o.flashFile, "fw.hex");
    EXPECT_EQ(o.eepromFile, "d.eep");
    EXPECT_EQ(o.boards, 3u);
    EXPECT_EQ(o.serialStart, 16u);
    EXPECT_EQ(o.serialStep, 2u);
    EXPECT_EQ(o.serialAddress, 32u);
    EXPECT_EQ(o.serialInEEPROM, false);
    EXPECT_EQ(o.serialFormat, "ascii:SN%06u");
    EXPECT_EQ(o.logFile, "run.csv");

    const struct
    {
        const char* line;
        const char* reason;
    } cases[] = {
        {"produce --serial-start 1", "serial numbers need all of --serial-start, --serial-address, --serial-memory "
                                     "and --serial-format"},
        {"produce --serial-memory ram", "invalid value for --serial-memory: \"ram\" (eeprom or flash)"},
        {"produce --boards 2x", "invalid value for --boards: \"2x\" (0 to 1000000)"},
        {"produce --serial-start 4294967296", "invalid value for --serial-start: \"4294967296\" (0 to 4294967295)"},
        {"produce --boards -1", "invalid value for --boards: \"-1\" (0 to 1000000)"},
        {"produce extra", "usage: produce [--flash FILE] [--eeprom FILE] [--boards N] [--serial-start S "
                          "--serial-address A --serial-memory eeprom|flash --serial-format FMT] [--log FILE]"},
        {"erase --boards 2", "unknown option --boards"},
        {"produce --log", "missing value after --log"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(ParseCliArguments(Split(c.line), o, error)) << c.line;
        EXPECT_EQ(error, c.reason) << c.line;
    }

    const std::string help = CliCommandHelp({"produce", "--help"});
    for (const char* option : {"Usage: vornix-avr-cli [OPTIONS] produce", "--flash FILE", "--serial-format FMT",
                               "--boards N"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
}

TEST(CliArguments, Records)
{
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(Split("records --db postgresql:///line --lot L7 --serial 0x2A --since 2027-01-05 "
                                        "--json"),
                                  o, error))
        << error;
    EXPECT_EQ(o.command, CliCommand::Records);
    EXPECT_EQ(o.db, "postgresql:///line");
    EXPECT_EQ(o.lot, "L7");
    EXPECT_EQ(o.recordSerial, 42u);
    EXPECT_EQ(o.recordsSince, "2027-01-05");
    EXPECT_TRUE(o.recordsJson);
    ASSERT_TRUE(ParseCliArguments(Split("produce --db line.db --station s1 --operator Ana --lot L8"), o, error))
        << error;
    EXPECT_EQ(o.db, "line.db");
    EXPECT_EQ(o.station, "s1");
    EXPECT_EQ(o.operatorName, "Ana");
    EXPECT_EQ(o.lot, "L8");

    const struct
    {
        const char* line;
        const char* reason;
    } cases[] = {
        {"records --db a.db --log b.csv", "records takes --db URL or --log FILE, not both"},
        {"records --since yesterday",
         "invalid value for --since: \"yesterday\" (YYYY-MM-DD or YYYY-MM-DD hh:mm[:ss], UTC)"},
        {"records --serial 12x", "invalid value for --serial: \"12x\" (0 to 4294967295)"},
        {"erase --lot L", "unknown option --lot"},
        {"produce --serial-from scanner", "invalid value for --serial-from: \"scanner\" (stdin)"},
        {"produce --serial-start 1 --serial-from stdin", "--serial-start and --serial-from stdin exclude each other"},
        {"produce --serial-from stdin",
         "scanned serial numbers need all of --serial-address, --serial-memory and --serial-format"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(ParseCliArguments(Split(c.line), o, error)) << c.line;
        EXPECT_EQ(error, c.reason) << c.line;
    }
}

TEST(CliArguments, ProgrammerKindPortAndBaud)
{
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(Split("--programmer arduino --port /dev/ttyACM0 --baud 57600 read fuses"), o, error))
        << error;
    EXPECT_EQ(o.programmer, CliProgrammer::Arduino);
    EXPECT_EQ(o.port, "/dev/ttyACM0");
    EXPECT_EQ(o.baud, 57600);
    // The port's form is judged by the kind, whichever comes first.
    ASSERT_TRUE(ParseCliArguments(Split("--port /dev/ttyUSB1 erase --programmer arduino"), o, error)) << error;
    EXPECT_FALSE(o.baud.has_value());
    ASSERT_TRUE(ParseCliArguments(Split("--port usb:1:2 erase"), o, error)) << error;
    EXPECT_EQ(o.programmer, CliProgrammer::Usbasp);

    const struct
    {
        const char* line;
        const char* reason;
    } refused[] = {
        {"--programmer jtag erase", "invalid value for --programmer: \"jtag\" (usbasp, arduino or wiring)"},
        {"--programmer arduino erase", "--programmer arduino needs --port with the board's serial port (/dev/ttyACM0 ...)"},
        {"--port /dev/ttyACM0 erase", "invalid value for --port: \"/dev/ttyACM0\" (usb:BUS:DEV or usb:SERIAL)"},
        {"--programmer arduino --port /dev/ttyACM0 --baud 12345 erase",
         "invalid value for --baud: \"12345\" (9600, 19200, 38400, 57600, 115200 or 230400)"},
        {"--baud 19200 erase", "--baud is for a serial programmer (--programmer arduino)"},
        {"--programmer arduino --port /dev/ttyACM0 uart", "--programmer arduino: uart works with USBasps only"},
        {"--programmer arduino --port /dev/ttyACM0 produce --flash a.hex",
         "--programmer arduino: produce works with USBasps only"},
    };
    for (const auto& c : refused)
    {
        EXPECT_FALSE(ParseCliArguments(Split(c.line), o, error)) << c.line;
        EXPECT_EQ(error.substr(0, std::string(c.reason).size()), c.reason) << c.line;
    }
}
