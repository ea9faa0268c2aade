#include "CliOptions.h"

#include "production/ProductionStore.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <CLI/CLI.hpp>
#include <wx/string.h>

#include "misc/NumberParse.h"
#include "production/ProductionStore.h"
#include "programmer/IspClock.h"
#include "programmer/ProgrammerPorts.h"

const char* CliUsage()
{
    return "usage: vornix-avr-cli [--chip NAME] [--isp-clock CLOCK] [--port PORT] [--force] [--force-fuses]\n"
           "       [--quiet] [--data DIR] [--programmer usbasp|arduino|wiring [--baud RATE]] COMMAND\n"
           "  chips                          list the chip database with avrdude's part ids\n"
           "  programmers [--probe]          list the USBasps attached (port, serial number; with --probe\n"
           "                                 the chip each one sees)\n"
           "  read flash|eeprom FILE         read the chip into FILE in the format its name says: .hex\n"
           "                                 .ihx .eep Intel HEX, .srec .s19 S-record, .bin raw; - (or\n"
           "                                 /dev/stdout) writes Intel HEX to standard output\n"
           "  read fuses                     print low, high, extended, lock and calibration\n"
           "  write flash|eeprom|all FILE    load an Intel HEX, ELF, S-record or .bin file, write, verify as\n"
           "                                 the settings say (all: flash and EEPROM of an ELF file, or\n"
           "                                 write all FLASH-FILE EEPROM-FILE); FILE - reads standard input\n"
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
           "  produce [--flash FILE] [--eeprom FILE] [--boards N] [--serial-start S --serial-address A\n"
           "          --serial-memory eeprom|flash --serial-format FMT [--serial-step N]] [--log FILE]\n"
           "          [--serial-from stdin] [--db URL] [--station NAME] [--operator NAME] [--lot NAME]\n"
           "                                 program board after board on every USBasp attached (or the\n"
           "                                 --port one): wait for a board, write, verify, log, repeat;\n"
           "                                 Ctrl-C stops after the boards being done (exit 1 when any\n"
           "                                 board failed or a programmer was lost)\n"
           "  records [--db URL | --log FILE] [--lot L] [--serial S] [--since T] [--csv|--json]\n"
           "                                 print the boards the production store recorded\n"
           "options:\n"
           "  --chip NAME   a chip of the chip database, or its avrdude part id (m328p, t13 ...),\n"
           "                in any case (default: the chip selected in the program; without one,\n"
           "                the chip on the programmer, found by its signature)\n"
           "  --isp-clock CLOCK  auto, or one of 1.5MHz 750kHz 375kHz 187.5kHz 93.75kHz 32kHz 16kHz 8kHz\n"
           "                4kHz 2kHz 1kHz 500Hz (default: the program's setting, normally auto)\n"
           "  --port PORT   the USBasp to use: usb:BUS:DEV (as \"programmers\" lists it) or usb:SERIAL\n"
           "                (default: the program's setting, normally the first one found); with\n"
           "                --programmer arduino or wiring the board's serial port (/dev/ttyACM0 ...)\n"
           "  --programmer KIND  usbasp (default), or arduino: the serial bootloader of an Arduino\n"
           "                board (flash, and EEPROM through ATmegaBOOT; no erase, fuses or lock;\n"
           "                the bootloader's own section is never written), or wiring: the STK500v2\n"
           "                bootloader of the ATmega2560 boards (flash and EEPROM)\n"
           "  --baud RATE   the bootloader's baud rate (default 115200, Optiboot; ATmegaBOOT: 57600\n"
           "                or 19200)\n"
           "  --force       go on when the chip's signature does not match\n"
           "  --force-fuses write fuses that the safety check warns about (judged against the\n"
           "                fuses the chip holds), such as values that end ISP programming\n"
           "  --quiet       print results and errors only\n"
           "  --no-verify   write without reading back, whatever the settings say (this run only)\n"
           "  --no-erase    write flash without erasing the chip first (bits can then only be cleared)\n"
           "  --json        print one JSON object with the result (command, chip, file, bytes,\n"
           "                mismatches, fuses, warnings, status) instead of the log\n"
           "  --fuses-from-file  write: also write the fuse and lock values of an ELF file\n"
           "  --project FILE  a project file (TOML): its chip, files, ticked fuses, ISP clock and\n"
           "                verification settings are the defaults; write all and write/verify\n"
           "                flash|eeprom then need no FILE\n"
           "  --data DIR    read the chip database, fuse layouts and clock systems of DIR (a folder\n"
           "                with Data/chips.xml) instead of those installed with the program\n"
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

bool ParseProgrammerKind(const std::string& text, CliProgrammer& kind, std::string& error)
{
    if (text == "usbasp")
        kind = CliProgrammer::Usbasp;
    else if (text == "arduino")
        kind = CliProgrammer::Arduino;
    else if (text == "wiring")
        kind = CliProgrammer::Wiring;
    else
    {
        error = "invalid value for --programmer: \"" + text + "\" (usbasp, arduino or wiring)";
        return false;
    }
    return true;
}

bool ParseBaud(const std::string& text, std::optional<int>& baud, std::string& error)
{
    for (int rate : {9600, 19200, 38400, 57600, 115200, 230400})
        if (text == std::to_string(rate))
        {
            baud = rate;
            return true;
        }
    error = "invalid value for --baud: \"" + text + "\" (9600, 19200, 38400, 57600, 115200 or 230400)";
    return false;
}

// The port fits the programmer: a USBasp's usb:... form, a bootloader's
// serial port (which it needs).
bool CheckPortForProgrammer(const CliOptions& options, std::string& error)
{
    if (options.programmer == CliProgrammer::Usbasp)
    {
        std::optional<std::string> port;
        if (options.baud)
        {
            error = "--baud is for a serial programmer (--programmer arduino)";
            return false;
        }
        return !options.port || ParsePortOption(*options.port, port, error);
    }
    if (!options.port || options.port->empty())
    {
        error = "--programmer arduino needs --port with the board's serial port (/dev/ttyACM0 ...)";
        return false;
    }
    return true;
}

// A whole number for the produce options, decimal or 0x hexadecimal.
bool ParseNumber(const std::string& option, const std::string& text, uint64_t limit, uint64_t& value,
                 std::string& error)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(allowed) != std::string::npos ||
        (value = std::stoull(digits, nullptr, hex ? 16 : 10)) > limit)
    {
        error = "invalid value for " + option + ": \"" + text + "\" (0 to " + std::to_string(limit) + ")";
        return false;
    }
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

// Every option that takes a value. Its value is the next word whatever it
// looks like ("--send -x"), as the parser takes it.
bool TakesValue(const std::string& arg)
{
    static const char* const names[] = {"--chip", "--isp-clock", "--port",  "--project", "--low",  "--high",
                                        "--programmer", "--baud",
                                        "--ext",  "--lock",      "--from",  "--send",    "--listen", "--count",
                                        "--boards", "--serial-start", "--serial-step", "--serial-address",
                                        "--serial-memory", "--serial-format", "--log", "--data"};
    for (const char* name : names)
        if (arg == name)
            return true;
    return false;
}

// produce's "--flash=FILE": the same names are flags of convert.
bool ProduceImage(const std::string& arg)
{
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    return (name == "--flash" || name == "--eeprom") && eq + 1 < arg.size();
}

// The parser would take the next word for the empty value of "--chip=":
// give the empty value as a word of its own. Words the parser would take but
// that are no options of ours give false with the word in `stray`: a flag
// with a value ("--force=0") and "-1" (a number to it). "--" ends the options:
// the words after it, in `trailing`, are the command's words whatever they
// look like ("write flash -- -fw.hex").
bool SeparateEmptyValues(const std::vector<std::string>& args, std::vector<std::string>& out,
                         std::vector<std::string>& trailing, std::string& stray)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--")
        {
            trailing.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            return true;
        }
        if (TakesValue(arg))
        {
            out.push_back(arg);
            if (i + 1 < args.size())
                out.push_back(args[++i]);
        }
        else if (arg.find('=') == arg.size() - 1 && TakesValue(arg.substr(0, arg.size() - 1)))
        {
            out.push_back(arg.substr(0, arg.size() - 1));
            out.push_back(std::string());
        }
        else if ((arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9') ||
                 (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos &&
                  !TakesValue(arg.substr(0, arg.find('='))) && !ProduceImage(arg)))
        {
            stray = arg;
            return false;
        }
        else
            out.push_back(arg);
    }
    return true;
}

// A command's usage line is its own form, as the usage errors give it, and
// comes before the description.
class CommandFormatter : public CLI::Formatter
{
public:
    std::map<std::string, std::string> forms;

    std::string make_usage(const CLI::App* app, std::string) const override
    {
        const auto form = forms.find(app->get_name());
        return "Usage: vornix-avr-cli [OPTIONS] " + (form == forms.end() ? app->get_name() : form->second) +
               "\n\n" + app->get_description() + "\n";
    }

    // The usage line comes first, the description after it.
    std::string make_description(const CLI::App*) const override { return std::string(); }
};

// The commands and options as the parser knows them. Options may stand before
// or after the command: each command option is known to the main program too,
// and the checks after parsing say where a misplaced one belongs.
class ArgumentParser
{
public:
    explicit ArgumentParser(CliOptions& options) : options_(options)
    {
        app_.formatter(formatter_);
        app_.fallthrough(); // options of the main program after a command
        app_.require_subcommand(0, 1);

        AddValue(&app_, "--chip", "NAME", "a chip of the chip database, or its avrdude part id",
                 [this](const std::string& v, std::string& e) { return ParseChip(v, options_.chip, e); });
        AddValue(&app_, "--isp-clock", "CLOCK", "auto, or 1.5MHz ... 500Hz",
                 [this](const std::string& v, std::string& e) { return ParseIspClock(v, options_.ispClock, e); });
        // Which kind of port it names is known once --programmer is read.
        AddValue(&app_, "--port", "PORT", "usb:BUS:DEV or usb:SERIAL; a serial port for a bootloader",
                 [this](const std::string& v, std::string&) {
                     options_.port = v;
                     return true;
                 });
        AddValue(&app_, "--programmer", "KIND", "usbasp (the default), arduino or wiring",
                 [this](const std::string& v, std::string& e) {
                     return ParseProgrammerKind(v, options_.programmer, e);
                 });
        AddValue(&app_, "--baud", "RATE", "the serial port's baud rate for a bootloader",
                 [this](const std::string& v, std::string& e) { return ParseBaud(v, options_.baud, e); });
        AddValue(&app_, "--project", "FILE", "a project file whose settings are the defaults",
                 [this](const std::string& v, std::string&) {
                     options_.project = v;
                     return true;
                 });
        AddValue(&app_, "--data", "DIR", "the data folder to read instead of the installed one",
                 [this](const std::string& v, std::string& e) {
                     if (v.empty())
                     {
                         e = "invalid value for --data: \"\" (a folder with Data/chips.xml)";
                         return false;
                     }
                     options_.dataFolder = v;
                     return true;
                 });
        app_.add_flag_callback("--force", [this] { options_.force = true; }, "go on when the signature does not match");
        app_.add_flag_callback("--force-fuses", [this] { options_.forceFuses = true; },
                               "write fuses that the safety check warns about");
        app_.add_flag_callback("--quiet", [this] { options_.quiet = true; }, "print results and errors only");
        app_.add_flag_callback("--no-verify", [this] { options_.noVerify = true; },
                               "write without reading back, whatever the settings say");
        app_.add_flag_callback("--no-erase", [this] { options_.noErase = true; },
                               "write flash without erasing the chip first");
        app_.add_flag_callback("--json", [this] { options_.json = true; },
                               "print one JSON object with the result instead of the log");

        Command("chips", "list the chip database with avrdude's part ids", "chips");
        CLI::App* programmers = Command("programmers", "list the USBasps attached (port, serial number)",
                                        "programmers [--probe]");
        Command("read", "read the chip: flash or EEPROM into an Intel HEX file, or print the fuses",
                                 "read flash|eeprom FILE, or read fuses");
        CLI::App* write = Command("write", "write a file (Intel HEX, ELF, S-record or .bin) and verify, or write fuses",
                                  "write flash|eeprom|all FILE [--fuses-from-file]\n"
                                  "   or: vornix-avr-cli [OPTIONS] write fuses [--low XX] [--high XX] [--ext XX]"
                                  " [--lock XX]\n"
                                  "(all: flash and EEPROM of an ELF file)");
        Command("verify", "compare the chip with a file and list every difference (exit 1)",
                "verify flash|eeprom FILE");
        Command("backup", "read flash, EEPROM, fuses, lock and signature into one ELF file", "backup FILE");
        Command("restore", "write every memory of a backup file back, and verify", "restore FILE");
        Command("avrdude-args", "print the avrdude command line of the --project file", "--project FILE avrdude-args");
        CLI::App* fuses = Command("fuses", "list the bits these fuse values set, with the warnings of a change "
                                           "from the --from values (default: the factory defaults; no chip read)",
                                  "fuses --low XX [--high XX] [--ext XX] [--from LL[,HH[,EE]]]");
        Command("erase", "erase the chip", "erase");
        CLI::App* convert = Command("convert", "load IN as the program does, save OUT with the record writer",
                                    "convert --flash|--eeprom IN OUT");
        CLI::App* uart = Command("uart", "send TEXT over the programmer's UART bridge, then print what the "
                                         "target sends for SECONDS",
                                    "uart [--send TEXT] [--listen SECONDS]");
        CLI::App* mpu6050 =
            Command("mpu6050", "print readings of the MPU6050 on the programmer", "mpu6050 [--count N]");
        CLI::App* produce = Command(
            "produce",
            "program board after board on every USBasp attached (or the --port one): wait for a board, write, "
            "verify, log, repeat; Ctrl-C stops after the boards being done",
            "produce [--flash FILE] [--eeprom FILE] [--boards N] [--serial-start S --serial-address A "
            "--serial-memory eeprom|flash --serial-format FMT [--serial-step N]] [--log FILE]");
        AddProduceOptions(produce);
        CLI::App* records = Command("records", "print the boards the production store recorded",
                                    "records [--db URL | --log FILE] [--lot L] [--serial S] [--since T] [--csv|--json]");
        AddRecordsOptions(records);

        for (CLI::App* on : {static_cast<CLI::App*>(&app_), write, fuses})
        {
            FuseValue(on, "--low", options_.lowFuse, "the low fuse, hexadecimal");
            FuseValue(on, "--high", options_.highFuse, "the high fuse, hexadecimal");
            FuseValue(on, "--ext", options_.extFuse, "the extended fuse, hexadecimal");
        }
        for (CLI::App* on : {static_cast<CLI::App*>(&app_), write})
        {
            FuseValue(on, "--lock", options_.lockByte, "the lock byte, hexadecimal (write fuses)");
            Hide(on, on->add_flag_callback("--fuses-from-file", [this] { options_.fusesFromFile = true; },
                                           "also write the fuse and lock values of an ELF file"));
        }
        for (CLI::App* on : {static_cast<CLI::App*>(&app_), fuses})
            AddValue(on, "--from", "LL[,HH[,EE]]", "the fuse values a change is judged from",
                     [this](const std::string& v, std::string& e) { return ParseFromFuses(v, options_, e); });
        for (CLI::App* on : {static_cast<CLI::App*>(&app_), programmers})
            Hide(on, on->add_flag_callback("--probe", [this] { options_.probe = true; },
                                           "also show the chip each one sees"));
        for (CLI::App* on : {static_cast<CLI::App*>(&app_), convert})
        {
            memoryOptions_.push_back(Hide(on, on->add_flag("--flash", "IN and OUT hold flash")));
            memoryOptions_.push_back(Hide(on, on->add_flag("--eeprom", "IN and OUT hold EEPROM")));
        }
        for (CLI::App* on : {static_cast<CLI::App*>(&app_), uart})
        {
            AddValue(on, "--send", "TEXT", "the text to send", [this](const std::string& v, std::string&) {
                options_.sendText = v;
                return true;
            });
            listenOptions_.push_back(AddValue(on, "--listen", "SECONDS",
                                              "how long to print what the target sends (default 1)",
                                              [this](const std::string& v, std::string& e) {
                                                  return ParseSeconds(v, options_.listenSeconds, e);
                                              }));
        }
        for (CLI::App* on : {static_cast<CLI::App*>(&app_), mpu6050})
            countOptions_.push_back(AddValue(on, "--count", "N", "the number of readings (default 1)",
                                             [this](const std::string& v, std::string& e) {
                                                 return ParseCount(v, options_.readingCount, e);
                                             }));
    }

    // False with a reason on a usage error; the words of the command in `words`.
    bool Parse(const std::vector<std::string>& args, std::string& command, std::vector<std::string>& words,
               std::string& error)
    {
        std::vector<std::string> reversed, trailing;
        std::string stray;
        if (!SeparateEmptyValues(args, reversed, trailing, stray))
        {
            error = "unknown option " + stray;
            return false;
        }
        // Without a command before "--", the first word after it is the command.
        const bool commandBefore = std::any_of(reversed.begin(), reversed.end(), [this](const std::string& word) {
            return std::any_of(commandNames_.begin(), commandNames_.end(),
                               [&word](const std::string& name) { return name == word; });
        });
        if (!commandBefore && !trailing.empty())
        {
            if (trailing.front().rfind("-", 0) == 0)
            {
                error = "unknown command \"" + trailing.front() + "\"";
                return false;
            }
            reversed.push_back(trailing.front());
            trailing.erase(trailing.begin());
        }
        std::reverse(reversed.begin(), reversed.end());
        try
        {
            app_.parse(reversed);
        }
        catch (const CLI::CallForHelp&)
        {
            helpAsked_ = true;
            return true;
        }
        catch (const CLI::ArgumentMismatch& e)
        {
            // "--low: 1 required TEXT missing"
            const std::string message = e.what();
            const std::string name = message.substr(0, message.find(':'));
            error = name.rfind("--", 0) == 0 ? "missing value after " + name : message;
            return false;
        }
        catch (const CLI::ExtrasError&)
        {
            if (!valueError_.empty())
            {
                error = valueError_;
                return false;
            }
            const std::vector<std::string> extras = app_.remaining();
            const std::string first = extras.empty() ? std::string() : extras.front();
            error = first.size() > 1 && first[0] == '-' ? "unknown option " + first
                                                         : "unknown command \"" + first + "\"";
            return false;
        }
        catch (const CLI::ParseError& e)
        {
            error = e.what();
            return false;
        }
        if (!valueError_.empty())
        {
            error = valueError_;
            return false;
        }
        if (Count(memoryOptions_) > 1)
        {
            error = "give only one of --flash and --eeprom";
            return false;
        }
        if (Count(memoryOptions_) == 1)
        {
            const bool flash = memoryOptions_[0]->count() || memoryOptions_[2]->count();
            options_.memory = flash ? CliMemory::Flash : CliMemory::EEPROM;
        }
        const std::vector<CLI::App*> commands = app_.get_subcommands();
        if (!commands.empty())
        {
            command = commands.front()->get_name();
            words = words_;
            words.insert(words.end(), trailing.begin(), trailing.end());
        }
        else if (!trailing.empty())
        {
            error = "unknown command \"" + trailing.front() + "\"";
            return false;
        }
        return true;
    }

    bool HelpAsked() const { return helpAsked_; }
    bool SawProduceOption() const { return produceOptions_ > 0; }
    bool SawMemoryOption() const { return Count(memoryOptions_) > 0; }
    bool SawListen() const { return Count(listenOptions_) > 0; }
    bool SawCount() const { return Count(countOptions_) > 0; }

    // The help of the command whose own --help was given; empty for none.
    std::string CommandHelp() const
    {
        for (const CLI::App* command : app_.get_subcommands())
            if (command->get_help_ptr() && command->get_help_ptr()->count() > 0)
                return command->help(app_.get_name());
        return std::string();
    }

private:
    using ValueParser = std::function<bool(const std::string&, std::string&)>;

    // Only after the command: --flash and --eeprom are flags of convert.
    void AddProduceOptions(CLI::App* produce)
    {
        auto text = [this](std::string& target, const char* option) {
            return [this, &target, option](const std::string& v, std::string& e) {
                if (v.empty())
                {
                    e = std::string("invalid value for ") + option + ": \"\"";
                    return false;
                }
                target = v;
                ++produceOptions_;
                return true;
            };
        };
        auto number = [this](const char* option, uint64_t limit, std::function<void(uint64_t)> store) {
            return [this, option, limit, store](const std::string& v, std::string& e) {
                uint64_t value = 0;
                if (!ParseNumber(option, v, limit, value, e))
                    return false;
                store(value);
                ++produceOptions_;
                return true;
            };
        };
        AddValue(produce, "--flash", "FILE", "the flash image (Intel HEX, ELF, S-record or .bin)",
                 text(options_.flashFile, "--flash"));
        AddValue(produce, "--eeprom", "FILE", "the EEPROM image", text(options_.eepromFile, "--eeprom"));
        AddValue(produce, "--boards", "N", "end after N boards in all (default: until stopped)",
                 number("--boards", 1000000, [this](uint64_t v) { options_.boards = static_cast<unsigned>(v); }));
        AddValue(produce, "--serial-start", "S", "the first serial number (the stored next one wins)",
                 number("--serial-start", UINT32_MAX,
                        [this](uint64_t v) { options_.serialStart = static_cast<uint32_t>(v); }));
        AddValue(produce, "--serial-step", "N", "the step between serial numbers (default 1)",
                 number("--serial-step", 1000000, [this](uint64_t v) { options_.serialStep = static_cast<uint32_t>(v); }));
        AddValue(produce, "--serial-address", "A", "where the serial number goes",
                 number("--serial-address", 0xFFFFFF,
                        [this](uint64_t v) { options_.serialAddress = static_cast<uint32_t>(v); }));
        AddValue(produce, "--serial-memory", "eeprom|flash", "the memory the serial number goes into",
                 [this](const std::string& v, std::string& e) {
                     if (v != "eeprom" && v != "flash")
                     {
                         e = "invalid value for --serial-memory: \"" + v + "\" (eeprom or flash)";
                         return false;
                     }
                     options_.serialInEEPROM = v == "eeprom";
                     ++produceOptions_;
                     return true;
                 });
        AddValue(produce, "--serial-from", "stdin", "each board's serial number from a line of standard input "
                 "(a barcode scanner), not from the store's counter",
                 [this](const std::string& v, std::string& e) {
                     if (v != "stdin")
                     {
                         e = "invalid value for --serial-from: \"" + v + "\" (stdin)";
                         return false;
                     }
                     options_.serialFromStdin = true;
                     ++produceOptions_;
                     return true;
                 });
        AddValue(produce, "--serial-format", "FMT", "u16le, u32le, u16be, u32be or ascii:PATTERN (ascii:SN%06u)",
                 text(options_.serialFormat, "--serial-format"));
        AddValue(produce, "--log", "FILE", "the CSV log (default: beside the project)", text(options_.logFile, "--log"));
        AddValue(produce, "--db", "URL",
                 "the production store: postgresql://... for a line (default: the SQLite file beside the log)",
                 text(options_.db, "--db"));
        AddValue(produce, "--station", "NAME", "the station's name in the records (default: the host name)",
                 text(options_.station, "--station"));
        AddValue(produce, "--operator", "NAME", "the operator's name in the records", text(options_.operatorName, "--operator"));
        AddValue(produce, "--lot", "NAME", "the lot or job the boards belong to", text(options_.lot, "--lot"));
    }

    void AddRecordsOptions(CLI::App* records)
    {
        auto text = [](std::string& target, const char* option) {
            return [&target, option](const std::string& v, std::string& e) {
                if (v.empty())
                {
                    e = std::string("invalid value for ") + option + ": \"\"";
                    return false;
                }
                target = v;
                return true;
            };
        };
        AddValue(records, "--db", "URL", "the production store: postgresql://... or an SQLite file",
                 text(options_.db, "--db"));
        AddValue(records, "--log", "FILE", "the store beside this production log", text(options_.logFile, "--log"));
        AddValue(records, "--lot", "L", "only the boards of this lot", text(options_.lot, "--lot"));
        AddValue(records, "--serial", "S", "only the board of this serial number",
                 [this](const std::string& v, std::string& e) {
                     uint64_t value = 0;
                     if (!ParseNumber("--serial", v, UINT32_MAX, value, e))
                         return false;
                     options_.recordSerial = static_cast<uint32_t>(value);
                     return true;
                 });
        AddValue(records, "--since", "T", "only boards begun at or after T (UTC, YYYY-MM-DD[ hh:mm[:ss]])",
                 [this](const std::string& v, std::string& e) {
                     if (ParseSince(v, options_.recordsSince))
                         return true;
                     e = "invalid value for --since: \"" + v + "\" (YYYY-MM-DD or YYYY-MM-DD hh:mm[:ss], UTC)";
                     return false;
                 });
        records->add_flag_callback("--csv", [this] { options_.recordsJson = false; }, "print CSV (the default)");
        records->add_flag_callback("--json", [this] { options_.recordsJson = true; }, "print a JSON array");
    }

    CLI::App* Command(const char* name, const char* description, const char* form)
    {
        CLI::App* command = app_.add_subcommand(name, description);
        commandNames_.push_back(name);
        // Every word is taken here so that a wrong count gets the command's own
        // usage line; the formatter's usage line names them.
        command->add_option("words", words_)->group("");
        formatter_->forms[name] = form;
        command->footer("Options of every command, before or after it: --chip NAME, --isp-clock CLOCK,\n"
                        "--port PORT, --project FILE, --data DIR, --force, --force-fuses, --quiet (see vornix-avr-cli --help)");
        return command;
    }

    // The main program's copies of command options, listed apart.
    CLI::Option* Hide(CLI::App* on, CLI::Option* option)
    {
        if (on == &app_)
            option->group("Options of a command");
        return option;
    }

    CLI::Option* AddValue(CLI::App* on, const std::string& name, const std::string& type,
                          const std::string& description, ValueParser parse)
    {
        CLI::Option* option = on->add_option_function<std::string>(
            name,
            [this, parse, name](const std::string& value) {
                // The main program's copy and the command's count as one: a
                // second value is refused, not silently taken over the first.
                std::string error;
                if (++given_[name] > 1)
                    error = name + " is given more than once";
                else if (parse(value, error))
                    return;
                if (valueError_.empty())
                    valueError_ = error;
            },
            description);
        // Checked where given, so that a wrong value is not hidden by a later one.
        option->type_name(type)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->trigger_on_parse();
        return on == &app_ && name != "--chip" && name != "--isp-clock" && name != "--port" && name != "--project" &&
                           name != "--programmer" && name != "--baud" &&
                           name != "--data"
                   ? Hide(on, option)
                   : option;
    }

    void FuseValue(CLI::App* on, const std::string& name, std::optional<uint8_t>& value, const std::string& description)
    {
        AddValue(on, name, "XX", description,
                 [name, &value](const std::string& v, std::string& e) { return ParseFuseValue(name, v, value, e); });
    }

    static size_t Count(const std::vector<CLI::Option*>& options)
    {
        size_t count = 0;
        for (const CLI::Option* option : options)
            count += option->count();
        return count;
    }

    CliOptions& options_;
    std::shared_ptr<CommandFormatter> formatter_ = std::make_shared<CommandFormatter>();
    CLI::App app_{"Programs AVR chips through a USBasp.", "vornix-avr-cli"};
    std::vector<std::string> words_;
    std::string valueError_; // the first value the helpers refused
    std::map<std::string, int> given_; // how often each option with a value came
    std::vector<std::string> commandNames_;
    std::vector<CLI::Option*> memoryOptions_, listenOptions_, countOptions_;
    bool helpAsked_ = false;
    int produceOptions_ = 0;
};
}

std::string CliCommandHelp(const std::vector<std::string>& args)
{
    CliOptions options;
    ArgumentParser parser(options);
    std::string command, error;
    std::vector<std::string> words;
    if (!parser.Parse(args, command, words, error) || !parser.HelpAsked())
        return std::string();
    return parser.CommandHelp();
}

bool ParseCliArguments(const std::vector<std::string>& args, CliOptions& options, std::string& error)
{
    options = CliOptions();
    ArgumentParser parser(options);
    std::string command;
    std::vector<std::string> words;
    if (!parser.Parse(args, command, words, error))
        return false;
    if (parser.HelpAsked())
    {
        options.command = CliCommand::Help;
        return true;
    }
    if (!CheckPortForProgrammer(options, error))
        return false;
    if (command.empty())
    {
        error = "no command given";
        return false;
    }
    words.insert(words.begin(), command);
    const bool sawMemoryOption = parser.SawMemoryOption();
    const bool sawListen = parser.SawListen();
    const bool sawCount = parser.SawCount();

    // An empty name would reach the chip before the save or load refused it.
    const auto noEmptyFile = [&](size_t from) {
        for (size_t i = from; i < words.size(); ++i)
            if (words[i].empty())
            {
                error = "invalid file name: \"\" (name a file)";
                return false;
            }
        return true;
    };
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
            // A project names the files to write and verify; write all also
            // takes a flash file and an EEPROM file.
            const bool pair = write && options.memory == CliMemory::All && words.size() == 4;
            if (!(words.size() == 2 && !read && !options.project.empty()) && !pair && !expectWords(3, form.c_str()))
                return false;
            if (!noEmptyFile(2) || (pair && !noEmptyFile(3)))
                return false;
            options.command = read ? CliCommand::ReadMemory : write ? CliCommand::WriteMemory : CliCommand::VerifyMemory;
            options.file = words.size() >= 3 ? words[2] : std::string();
            if (pair)
                options.eepromFile = words[3];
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
        if (!expectWords(2, command == "backup" ? "backup FILE" : "restore FILE") || !noEmptyFile(1))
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
        if (!expectWords(3, "convert --flash|--eeprom IN OUT") || !noEmptyFile(1))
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
    else if (command == "produce")
    {
        if (!expectWords(1, "produce [--flash FILE] [--eeprom FILE] [--boards N] [--serial-start S "
                            "--serial-address A --serial-memory eeprom|flash --serial-format FMT] [--log FILE]"))
            return false;
        if (options.serialStart && options.serialFromStdin)
        {
            error = "--serial-start and --serial-from stdin exclude each other";
            return false;
        }
        const int serialGiven = (options.serialStart || options.serialFromStdin) + !!options.serialAddress +
                                !!options.serialInEEPROM +
                                !options.serialFormat.empty();
        if (serialGiven != 0 && serialGiven != 4)
        {
            error = "serial numbers need all of --serial-start, --serial-address, --serial-memory and "
                    "--serial-format";
            if (options.serialFromStdin)
                error = "scanned serial numbers need all of --serial-address, --serial-memory and --serial-format";
            return false;
        }
        options.command = CliCommand::Produce;
    }
    else if (command == "records")
    {
        if (!expectWords(1, "records [--db URL | --log FILE] [--lot L] [--serial S] [--since T] [--csv|--json]"))
            return false;
        if (!options.db.empty() && !options.logFile.empty())
        {
            error = "records takes --db URL or --log FILE, not both";
            return false;
        }
        options.command = CliCommand::Records;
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
    // These speak to USBasps only: with another programmer they would quietly
    // use a USBasp instead.
    if (options.programmer != CliProgrammer::Usbasp
        && (options.command == CliCommand::Uart || options.command == CliCommand::Mpu6050
            || options.command == CliCommand::Produce || options.command == CliCommand::Programmers))
    {
        error = std::string("--programmer ") + (options.programmer == CliProgrammer::Wiring ? "wiring" : "arduino") + ": " +
                command + " works with USBasps only";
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
