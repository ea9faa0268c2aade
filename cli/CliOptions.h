#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one run of the console front end is asked to do.
enum class CliCommand
{
    Help,
    Chips,
    ReadMemory,
    ReadFuses,
    WriteMemory,
    VerifyMemory,
    Backup,
    Restore,
    AvrdudeArgs,
    WriteFuses,
    ShowFuses,
    Erase,
    Convert,
    Uart,
    Mpu6050,
    Programmers,
    Produce,
    Records,
};

enum class CliMemory
{
    Flash,
    EEPROM,
    All, // write all: flash and EEPROM from one ELF file
};

enum class CliProgrammer
{
    Usbasp,
    Arduino,
    Wiring, // the STK500v2 bootloader of the ATmega2560 boards
};

struct CliOptions
{
    CliCommand command = CliCommand::Help;
    std::string chip; // empty: the chip selected in the program
    bool force = false;       // go on past a wrong signature
    bool forceFuses = false;  // write fuses the safety check warns about
    bool quiet = false;
    bool noVerify = false; // --no-verify: no read-back after writing, this run
    bool noErase = false;  // --no-erase: write flash without erasing the chip first
    bool json = false;     // --json: one JSON object on standard output instead of the log
    // write: also the fuse and lock values an ELF file carries.
    bool fusesFromFile = false;
    // --project: a project file whose chip, files, fuses, ISP clock and
    // verification settings are the defaults of every command.
    std::string project;
    // --data: the data folder to read instead of the installed one.
    std::string dataFolder;

    CliMemory memory = CliMemory::Flash;
    std::string file;   // read/write/verify/backup/restore FILE, convert IN
    std::string output; // convert OUT

    std::optional<uint8_t> lowFuse, highFuse, extFuse, lockByte;
    // fuses --from LL[,HH[,EE]]: the values a change is judged from.
    std::optional<uint8_t> fromLow, fromHigh, fromExt;

    // ISP clock option (0 automatic, 1..12); none: the program's setting.
    std::optional<int> ispClock;
    std::optional<std::string> sendText; // uart --send
    double listenSeconds = 1.0;          // uart --listen
    long readingCount = 1;               // mpu6050 --count
    std::optional<std::string> port;     // --port; none: the program's setting
    // --programmer: the USBasp, or an Arduino's bootloader on a serial
    // port (--port) at --baud (none: the kind's usual rate).
    CliProgrammer programmer = CliProgrammer::Usbasp;
    std::optional<int> baud;
    bool probe = false;                  // programmers --probe

    // produce: the images, the number of boards in all (0: until stopped),
    // the serial numbers and the log.
    std::string flashFile, eepromFile;
    unsigned boards = 0;
    std::optional<uint32_t> serialStart, serialAddress;
    uint32_t serialStep = 1;
    std::optional<bool> serialInEEPROM;
    std::string serialFormat;
    std::string logFile; // empty: beside the project, or production.csv here
    // produce and records: the store, a PostgreSQL connection string or an
    // SQLite file (empty: the project's, else the SQLite file beside the log).
    std::string db;
    bool serialFromStdin = false; // produce --serial-from stdin: scanned codes, not the store's counter
    std::string station, operatorName, lot; // produce: for the records; records: --lot filters
    // records: which, and how they are printed.
    std::optional<uint32_t> recordSerial;
    std::string recordsSince;
    bool recordsJson = false;
};

// Reads the arguments after the program name. On a usage error returns false
// with a one-line reason in `error`.
bool ParseCliArguments(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The help of one command, asked for by "COMMAND --help"; empty when the
// arguments ask for no command's help.
std::string CliCommandHelp(const std::vector<std::string>& args);

// The usage text printed by --help.
const char* CliUsage();
