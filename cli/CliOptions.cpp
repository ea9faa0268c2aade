#include "CliOptions.h"

#include <wx/string.h>

#include "misc/NumberParse.h"
#include "programmer/IspClock.h"

const char* CliUsage()
{
    return "usage: vornix-avr-cli [--chip NAME] [--isp-clock CLOCK] [--force] [--quiet] COMMAND\n"
           "  chips                          list the chip database with avrdude's part ids\n"
           "  read flash|eeprom FILE         read the chip, save as Intel HEX\n"
           "  read fuses                     print low, high, extended, lock and calibration\n"
           "  write flash|eeprom FILE        load an Intel HEX file, write, verify as the settings say\n"
           "  write fuses [--low XX] [--high XX] [--ext XX] [--lock XX]\n"
           "  fuses --low XX [--high XX] [--ext XX]   list the bits these values set, with warnings (no chip read)\n"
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
           "  --force       go on when the chip's signature does not match, or write fuses\n"
           "                that end ISP programming\n"
           "  --quiet       print results and errors only\n"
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

bool ParseSeconds(const std::string& text, double& seconds, std::string& error)
{
    double value = 0;
    if (!wxString::FromUTF8(text).ToCDouble(&value) || !(value >= 0 && value <= 86400))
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

bool ParseMemory(const std::string& word, CliMemory& memory)
{
    if (word == "flash")
        memory = CliMemory::Flash;
    else if (word == "eeprom")
        memory = CliMemory::EEPROM;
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
    bool sawMemoryOption = false;
    std::string pendingToolOption; // --send, --listen or --count waiting for its value
    bool sawListen = false, sawCount = false;

    for (const std::string& arg : args)
    {
        if (takeChip)
        {
            options.chip = arg;
            takeChip = false;
            continue;
        }
        if (takeClock)
        {
            if (!ParseIspClock(arg, options.ispClock, error))
                return false;
            takeClock = false;
            continue;
        }
        if (!pendingToolOption.empty())
        {
            if (pendingToolOption == "--send")
                options.sendText = arg;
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
            options.chip = arg.substr(7);
        else if (arg == "--isp-clock")
            takeClock = true;
        else if (arg.rfind("--isp-clock=", 0) == 0)
        {
            if (!ParseIspClock(arg.substr(12), options.ispClock, error))
                return false;
        }
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--low" || arg == "--high" || arg == "--ext" || arg == "--lock")
        {
            pendingOption = arg;
            pendingFuse = arg == "--low"    ? &options.lowFuse
                          : arg == "--high" ? &options.highFuse
                          : arg == "--ext"  ? &options.extFuse
                                            : &options.lockByte;
        }
        else if (arg == "--send" || arg == "--listen" || arg == "--count")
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
    if (takeChip || takeClock || pendingFuse || !pendingToolOption.empty())
    {
        error = "missing value after " + (takeChip      ? std::string("--chip")
                                          : takeClock   ? std::string("--isp-clock")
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

    if (command == "chips" || command == "erase")
    {
        if (!expectWords(1, command == "chips" ? "chips" : "erase"))
            return false;
        options.command = command == "chips" ? CliCommand::Chips : CliCommand::Erase;
    }
    else if (command == "read" || command == "write")
    {
        const bool read = command == "read";
        if (words.size() >= 2 && words[1] == "fuses")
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
            const std::string form = command + " flash|eeprom FILE";
            if (words.size() < 2 || !ParseMemory(words[1], options.memory))
            {
                error = "usage: " + form + ", or " + command + " fuses";
                return false;
            }
            if (!expectWords(3, form.c_str()))
                return false;
            options.command = read ? CliCommand::ReadMemory : CliCommand::WriteMemory;
            options.file = words[2];
        }
    }
    else if (command == "fuses")
    {
        if (!expectWords(1, "fuses --low XX [--high XX] [--ext XX]"))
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
    if (sawMemoryOption && options.command != CliCommand::Convert)
    {
        error = "--flash and --eeprom belong to convert";
        return false;
    }
    return true;
}
