#include "CliOptions.h"

#include <wx/string.h>

#include "misc/NumberParse.h"
#include "programmer/IspClock.h"
#include "programmer/ProgrammerPorts.h"

const char* CliUsage()
{
    return "usage: vornix-avr-cli [--chip NAME] [--isp-clock CLOCK] [--port PORT] [--force] [--force-fuses]\n"
           "       [--quiet] COMMAND\n"
           "  chips                          list the chip database with avrdude's part ids\n"
           "  programmers [--probe]          list the USBasps attached (port, serial number; with --probe\n"
           "                                 the chip each one sees)\n"
           "  read flash|eeprom FILE         read the chip, save as Intel HEX\n"
           "  read fuses                     print low, high, extended, lock and calibration\n"
           "  write flash|eeprom|all FILE    load an Intel HEX, ELF, S-record or .bin file, write, verify as\n"
           "                                 the settings say (all: flash and EEPROM of an ELF file)\n"
           "  verify flash|eeprom FILE       compare the chip with the file, list every difference (exit 1)\n"
           "  backup FILE                    read flash, EEPROM, fuses, lock and signature into one ELF file\n"
           "  restore FILE                   write every memory of such a file back, and verify\n"
           "  avrdude-args                   print the avrdude command line of the --project file\n"
           "  write fuses [--low XX] [--high XX] [--ext XX] [--lock XX]\n"
           "  fuses --low XX [--high XX] [--ext XX] [--from LL[,HH[,EE]]]   list the bits these values set, with\n"
           "                                 the warnings of a change from the given values (default: the\n"
           "                                 factory defaults; no chip read)\n"
           "  erase\n"
           "  convert --flash|--eeprom IN OUT   load IN as the program does, save OUT with the record writer\n"
           "  uart [--send TEXT] [--listen SECONDS]   send TEXT over the programmer's UART bridge, then print\n"
           "                                 what the target sends for SECONDS (default 1)\n"
           "  mpu6050 [--count N]            print N readings (default 1) of the MPU6050 on the programmer\n"
           "options:\n"
           "  --chip NAME   a chip of the chip database, or its avrdude part id (m328p, t13 ...),\n"
           "                in any case (default: the chip selected in the program; without one,\n"
           "                the chip on the programmer, found by its signature)\n"
           "  --isp-clock CLOCK  auto, or one of 1.5MHz 750kHz 375kHz 187.5kHz 93.75kHz 32kHz 16kHz 8kHz\n"
           "                4kHz 2kHz 1kHz 500Hz (default: the program's setting, normally auto)\n"
           "  --port PORT   the USBasp to use: usb:BUS:DEV (as \"programmers\" lists it) or usb:SERIAL\n"
           "                (default: the program's setting, normally the first one found)\n"
           "  --force       go on when the chip's signature does not match\n"
           "  --force-fuses write fuses that the safety check warns about (judged against the\n"
           "                fuses the chip holds), such as values that end ISP programming\n"
           "  --quiet       print results and errors only\n"
           "  --fuses-from-file  write: also write the fuse and lock values of an ELF file\n"
           "  --project FILE  a project file (TOML): its chip, files, ticked fuses, ISP clock and\n"
           "                verification settings are the defaults; write all and write/verify\n"
           "                flash|eeprom then need no FILE\n"
           "  --version     print the version and end (alone)\n"
           "exit status: 0 success, 1 the task failed, 2 bad usage or input\n";
}

namespace
{
bool ParseFuseValue(const std::string& option, const std::string& text, std::optional<uint8_t>& value,
                    std::string& error)
{
    long number = 0;
    if (!ParseBaseN(wxString::FromUTF8(text), 16, &number) || number < 0 || number > 0xFF)
    {
        error = "invalid value for " + option + ": \"" + text + "\" (a hexadecimal byte, 00 to FF)";
        return false;
    }
    value = static_cast<uint8_t>(number);
    return true;
}

// "LL[,HH[,EE]]": low, high and extended values to judge a change from.
bool ParseFromFuses(const std::string& text, CliOptions& options, std::string& error)
{
    std::optional<uint8_t>* targets[] = {&options.fromLow, &options.fromHigh, &options.fromExt};
    size_t start = 0;
    for (int i = 0;; ++i)
    {
        const size_t comma = text.find(',', start);
        if (i == 3 || (comma != std::string::npos && i == 2))
        {
            error = "invalid value for --from: \"" + text + "\" (LL[,HH[,EE]], hexadecimal bytes)";
            return false;
        }
        if (!ParseFuseValue("--from", text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                      : comma - start),
                            *targets[i], error))
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// "auto" or a clock name without its blank ("187.5kHz"), in any case.
bool ParseIspClock(const std::string& text, std::optional<int>& option, std::string& error)
{
    const wxString given = wxString::FromUTF8(text).Lower();
    if (given == "auto")
    {
        option = ISP_CLOCK_AUTOMATIC;
        return true;
    }
    for (int o = ISP_CLOCK_SLOWEST; o <= ISP_CLOCK_FASTEST; ++o)
    {
        wxString name = wxString(IspClockName(o)).Lower();
        name.Replace(" ", "");
        if (given == name)
        {
            option = o;
            return true;
        }
    }
    error = "invalid value for --isp-clock: \"" + text + "\" (auto, or 1.5MHz, 750kHz ... 500Hz)";
    return false;
}

// Plain decimal digits with an optional fraction: the C conversion alone
// would also take "0x10" (16 s), "1e3", "inf" and leading blanks.
bool IsDecimal(const std::string& text)
{
    size_t digits = 0, points = 0;
    for (char c : text)
    {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

bool ParseSeconds(const std::string& text, double& seconds, std::string& error)
{
    double value = 0;
    if (!IsDecimal(text) || !wxString::FromUTF8(text).ToCDouble(&value) || !(value >= 0 && value <= 86400))
    {
        error = "invalid value for --listen: \"" + text + "\" (seconds, 0 to 86400)";
        return false;
    }
    seconds = value;
    return true;
}

bool ParseCount(const std::string& text, long& count, std::string& error)
{
    long value = 0;
    if (!ParseBaseN(wxString::FromUTF8(text), 10, &value) || value < 1 || value > 1000000)
    {
        error = "invalid value for --count: \"" + text + "\" (1 to 1000000)";
        return false;
    }
    count = value;
    return true;
}

// An empty name would silently mean the chip selected in the program.
bool ParseChip(const std::string& text, std::string& chip, std::string& error)
{
    if (text.empty())
    {
        error = "invalid value for --chip: \"\" (a chip name or avrdude part id)";
        return false;
    }
    chip = text;
    return true;
}

bool ParsePortOption(const std::string& text, std::optional<std::string>& port, std::string& error)
{
    PortChoice choice;
    if (text.empty() || !ParsePort(text, choice))
    {
        error = "invalid value for --port: \"" + text + "\" (usb:BUS:DEV or usb:SERIAL)";
        return false;
    }
    port = text;
    return true;
}

bool ParseMemory(const std::string& word, CliMemory& memory, bool allowAll)
{
    if (word == "flash")
        memory = CliMemory::Flash;
    else if (word == "eeprom")
        memory = CliMemory::EEPROM;
    else if (allowAll && word == "all")
        memory = CliMemory::All;
    else
        return false;
    return true;
}
}

bool ParseCliArguments(const std::vector<std::string>& args, CliOptions& options, std::string& error)
{
    options = CliOptions();
    std::vector<std::string> words;
    std::optional<uint8_t>* pendingFuse = nullptr;
    std::string pendingOption;
    bool takeChip = false;
    bool takeClock = false;
    bool takeFrom = false;
    bool takeProject = false;
    bool sawMemoryOption = false;
    std::string pendingToolOption; // --send, --listen, --count or --port waiting for its value
    bool sawListen = false, sawCount = false;

    for (const std::string& arg : args)
    {
        if (takeChip)
        {
            if (!ParseChip(arg, options.chip, error))
                return false;
            takeChip = false;
            continue;
        }
        if (takeProject)
        {
            options.project = arg;
            takeProject = false;
            continue;
        }
        if (takeClock)
        {
            if (!ParseIspClock(arg, options.ispClock, error))
                return false;
            takeClock = false;
            continue;
        }
        if (takeFrom)
        {
            if (!ParseFromFuses(arg, options, error))
                return false;
            takeFrom = false;
            continue;
        }
        if (!pendingToolOption.empty())
        {
            if (pendingToolOption == "--send")
                options.sendText = arg;
            else if (pendingToolOption == "--port")
            {
                if (!ParsePortOption(arg, options.port, error))
                    return false;
            }
            else if (pendingToolOption == "--listen" ? !ParseSeconds(arg, options.listenSeconds, error)
                                                     : !ParseCount(arg, options.readingCount, error))
                return false;
            pendingToolOption.clear();
            continue;
        }
        if (pendingFuse)
        {
            if (!ParseFuseValue(pendingOption, arg, *pendingFuse, error))
                return false;
            pendingFuse = nullptr;
            continue;
        }

        if (arg == "--help" || arg == "-h")
        {
            options.command = CliCommand::Help;
            return true;
        }
        if (arg == "--chip")
            takeChip = true;
        else if (arg.rfind("--chip=", 0) == 0)
        {
            if (!ParseChip(arg.substr(7), options.chip, error))
                return false;
        }
        else if (arg == "--isp-clock")
            takeClock = true;
        else if (arg.rfind("--isp-clock=", 0) == 0)
        {
            if (!ParseIspClock(arg.substr(12), options.ispClock, error))
                return false;
        }
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--force-fuses")
            options.forceFuses = true;
        else if (arg == "--from")
            takeFrom = true;
        else if (arg.rfind("--from=", 0) == 0)
        {
            if (!ParseFromFuses(arg.substr(7), options, error))
                return false;
        }
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--fuses-from-file")
            options.fusesFromFile = true;
        else if (arg == "--project")
            takeProject = true;
        else if (arg.rfind("--project=", 0) == 0)
            options.project = arg.substr(10);
        else if (arg == "--low" || arg == "--high" || arg == "--ext" || arg == "--lock")
        {
            pendingOption = arg;
            pendingFuse = arg == "--low"    ? &options.lowFuse
                          : arg == "--high" ? &options.highFuse
                          : arg == "--ext"  ? &options.extFuse
                                            : &options.lockByte;
        }
        else if (arg == "--probe")
            options.probe = true;
        else if (arg.rfind("--port=", 0) == 0)
        {
            if (!ParsePortOption(arg.substr(7), options.port, error))
                return false;
        }
        else if (arg == "--send" || arg == "--listen" || arg == "--count" || arg == "--port")
        {
            pendingToolOption = arg;
            sawListen = sawListen || arg == "--listen";
            sawCount = sawCount || arg == "--count";
        }
        else if (arg.rfind("--send=", 0) == 0)
            options.sendText = arg.substr(7);
        else if (arg == "--flash" || arg == "--eeprom")
        {
            if (sawMemoryOption)
            {
                error = "give only one of --flash and --eeprom";
                return false;
            }
            sawMemoryOption = true;
            options.memory = arg == "--flash" ? CliMemory::Flash : CliMemory::EEPROM;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return false;
        }
        else
            words.push_back(arg);
    }
    if (takeChip || takeClock || takeFrom || takeProject || pendingFuse || !pendingToolOption.empty())
    {
        error = "missing value after " + (takeChip      ? std::string("--chip")
                                          : takeProject ? std::string("--project")
                                          : takeClock   ? std::string("--isp-clock")
                                          : takeFrom    ? std::string("--from")
                                          : pendingFuse ? pendingOption
                                                        : pendingToolOption);
        return false;
    }
    if (words.empty())
    {
        error = "no command given";
        return false;
    }

    const std::string& command = words[0];
    const bool fuseValues = options.lowFuse || options.highFuse || options.extFuse || options.lockByte;
    auto expectWords = [&](size_t count, const char* form) {
        if (words.size() == count)
            return true;
        error = std::string("usage: ") + form;
        return false;
    };

    if (command == "programmers")
    {
        if (!expectWords(1, "programmers [--probe]"))
            return false;
        options.command = CliCommand::Programmers;
    }
    else if (command == "chips" || command == "erase")
    {
        if (!expectWords(1, command == "chips" ? "chips" : "erase"))
            return false;
        options.command = command == "chips" ? CliCommand::Chips : CliCommand::Erase;
    }
    else if (command == "read" || command == "write" || command == "verify")
    {
        const bool read = command == "read";
        const bool write = command == "write";
        if (command != "verify" && words.size() >= 2 && words[1] == "fuses")
        {
            if (!expectWords(2, read ? "read fuses" : "write fuses [--low XX] [--high XX] [--ext XX] [--lock XX]"))
                return false;
            if (!read && !fuseValues)
            {
                error = "write fuses needs at least one of --low, --high, --ext and --lock";
                return false;
            }
            options.command = read ? CliCommand::ReadFuses : CliCommand::WriteFuses;
        }
        else
        {
            const std::string form = command + (write ? " flash|eeprom|all FILE" : " flash|eeprom FILE");
            if (words.size() < 2 || !ParseMemory(words[1], options.memory, write))
            {
                error = "usage: " + form + (command == "verify" ? "" : ", or " + command + " fuses");
                return false;
            }
            // A project names the files to write and verify.
            if (!(words.size() == 2 && !read && !options.project.empty()) && !expectWords(3, form.c_str()))
                return false;
            options.command = read ? CliCommand::ReadMemory : write ? CliCommand::WriteMemory : CliCommand::VerifyMemory;
            options.file = words.size() == 3 ? words[2] : std::string();
        }
    }
    else if (command == "avrdude-args")
    {
        if (!expectWords(1, "--project FILE avrdude-args"))
            return false;
        if (options.project.empty())
        {
            error = "avrdude-args needs --project FILE";
            return false;
        }
        options.command = CliCommand::AvrdudeArgs;
    }
    else if (command == "backup" || command == "restore")
    {
        if (!expectWords(2, command == "backup" ? "backup FILE" : "restore FILE"))
            return false;
        options.command = command == "backup" ? CliCommand::Backup : CliCommand::Restore;
        options.file = words[1];
    }
    else if (command == "fuses")
    {
        if (!expectWords(1, "fuses --low XX [--high XX] [--ext XX] [--from LL[,HH[,EE]]]"))
            return false;
        if (options.lockByte || !(options.lowFuse || options.highFuse || options.extFuse))
        {
            error = "fuses needs at least one of --low, --high and --ext (and no --lock)";
            return false;
        }
        options.command = CliCommand::ShowFuses;
    }
    else if (command == "convert")
    {
        if (!sawMemoryOption)
        {
            error = "convert needs --flash or --eeprom";
            return false;
        }
        if (!expectWords(3, "convert --flash|--eeprom IN OUT"))
            return false;
        options.command = CliCommand::Convert;
        options.file = words[1];
        options.output = words[2];
    }
    else if (command == "uart" || command == "mpu6050")
    {
        if (!expectWords(1, command == "uart" ? "uart [--send TEXT] [--listen SECONDS]" : "mpu6050 [--count N]"))
            return false;
        options.command = command == "uart" ? CliCommand::Uart : CliCommand::Mpu6050;
    }
    else
    {
        error = "unknown command \"" + command + "\"";
        return false;
    }

    if (fuseValues && options.command != CliCommand::WriteFuses && options.command != CliCommand::ShowFuses)
    {
        error = "--low, --high, --ext and --lock belong to write fuses and fuses";
        return false;
    }
    if ((options.fromLow || options.fromHigh || options.fromExt) && options.command != CliCommand::ShowFuses)
    {
        error = "--from belongs to fuses";
        return false;
    }
    if ((options.sendText || sawListen) && options.command != CliCommand::Uart)
    {
        error = "--send and --listen belong to uart";
        return false;
    }
    if (sawCount && options.command != CliCommand::Mpu6050)
    {
        error = "--count belongs to mpu6050";
        return false;
    }
    if (options.fusesFromFile && options.command != CliCommand::WriteMemory)
    {
        error = "--fuses-from-file belongs to write flash|eeprom|all";
        return false;
    }
    if (options.probe && options.command != CliCommand::Programmers)
    {
        error = "--probe belongs to programmers";
        return false;
    }
    if (sawMemoryOption && options.command != CliCommand::Convert)
    {
        error = "--flash and --eeprom belong to convert";
        return false;
    }
    return true;
}
