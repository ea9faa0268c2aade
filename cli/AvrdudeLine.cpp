#include "AvrdudeLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "programmer/IspClock.h"

namespace
{
// Programmer kinds avrdude users name that this program will drive, but not yet.
const char* const kKindsToCome[] = {"arduino", "wiring", "stk500v1", "serialupdi"};

// avrdude's options this program does not have, refused by name.
struct Unsupported
{
    char letter;
    bool takesValue;
    const char* what;
};
const Unsupported kUnsupported[] = {
    {'x', true, "extended programmer parameters (-x)"},
    {'t', false, "terminal mode (-t)"},
    {'T', true, "terminal commands (-T)"},
    {'i', true, "the ISP clock delay (-i)"},
    {'l', true, "a log file (-l)"},
    {'E', true, "exit specifications (-E)"},
    {'O', false, "oscillator calibration (-O)"},
    {'u', false, "-u"},
    {'N', false, "-N"},
    {'r', false, "-r"},
};

bool TakesValue(char letter)
{
    return std::strchr("pcPbBCU", letter) != nullptr;
}

bool ParseLong(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool MemoryOfName(const std::string& name, AvrdudeMemory& memory)
{
    static const struct
    {
        const char* name;
        AvrdudeMemory memory;
    } kNames[] = {
        {"flash", AvrdudeMemory::Flash},         {"eeprom", AvrdudeMemory::EEPROM},
        {"lfuse", AvrdudeMemory::LowFuse},       {"hfuse", AvrdudeMemory::HighFuse},
        {"efuse", AvrdudeMemory::ExtFuse},       {"lock", AvrdudeMemory::Lock},
        {"signature", AvrdudeMemory::Signature}, {"calibration", AvrdudeMemory::Calibration},
    };
    for (const auto& entry : kNames)
        if (name == entry.name)
        {
            memory = entry.memory;
            return true;
        }
    return false;
}

// Applies one option letter with its value (empty for a flag).
bool Apply(char letter, const std::string& value, AvrdudeLine& line, std::string& error)
{
    switch (letter)
    {
    case 'p':
        line.part = value;
        return true;
    case 'c':
        line.programmer = value;
        return true;
    case 'P':
        line.port = value;
        return true;
    case 'b':
    {
        long baud = 0;
        if (!ParseLong(value, baud) || baud <= 0)
        {
            error = "invalid baud rate \"" + value + "\" for -b";
            return false;
        }
        line.baud = baud;
        return true;
    }
    case 'B':
        line.bitClockMicroseconds = ParseBitClock(value);
        if (!line.bitClockMicroseconds)
        {
            error = "invalid bit clock \"" + value + "\" for -B (a period in microseconds, or a frequency such as "
                    "125kHz)";
            return false;
        }
        return true;
    case 'C':
        line.configFiles.push_back(value);
        return true;
    case 'U':
    {
        AvrdudeUpdate update;
        if (!ParseAvrdudeUpdate(value, update, error))
            return false;
        line.updates.push_back(update);
        return true;
    }
    case 'e':
        line.erase = true;
        return true;
    case 'D':
        line.noAutoErase = true;
        return true;
    case 'V':
        line.noVerify = true;
        return true;
    case 'n':
        line.noWrite = true;
        return true;
    case 'F':
        line.force = true;
        return true;
    case 'q':
        ++line.quiet;
        return true;
    case 'v':
        ++line.verbose;
        return true;
    case 'A': // trailing 0xFF bytes are never written here anyway
        return true;
    case '?':
    case 'h':
        line.help = true;
        return true;
    }
    for (const Unsupported& option : kUnsupported)
        if (option.letter == letter)
        {
            error = std::string(option.what) + " is not supported";
            return false;
        }
    error = std::string("unknown option -") + letter;
    return false;
}
}

bool ParseAvrdudeUpdate(const std::string& text, AvrdudeUpdate& update, std::string& error)
{
    update = AvrdudeUpdate();
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
    {
        // "-U FILE" stands for flash:w:FILE:a.
        if (text.empty())
        {
            error = "empty -U operation";
            return false;
        }
        update.memoryName = "flash";
        update.file = text;
        return true;
    }
    update.memoryName = text.substr(0, colon);
    if (text.size() < colon + 3 || text[colon + 2] != ':')
    {
        error = "invalid -U operation \"" + text + "\" (MEMORY:r|w|v:FILE[:FORMAT])";
        return false;
    }
    update.op = text[colon + 1];
    if (update.op != 'r' && update.op != 'w' && update.op != 'v')
    {
        error = std::string("invalid operation '") + update.op + "' in -U " + text + " (r read, w write, v verify)";
        return false;
    }
    std::string rest = text.substr(colon + 3);
    // A file name may hold colons; a last one followed by one letter gives the format.
    const size_t last = rest.rfind(':');
    if (last != std::string::npos && last + 2 == rest.size())
    {
        update.format = rest.back();
        rest.erase(last);
    }
    else
        update.format = update.op == 'r' ? 'r' : 'a';
    update.file = rest;
    if (update.file.empty())
    {
        error = "no file in -U " + text;
        return false;
    }
    if (!MemoryOfName(update.memoryName, update.memory))
    {
        const bool updiFuse = update.memoryName.size() > 4 && update.memoryName.compare(0, 4, "fuse") == 0 &&
                              std::strspn(update.memoryName.c_str() + 4, "0123456789") == update.memoryName.size() - 4;
        error = "memory \"" + update.memoryName + "\" is not supported" +
                (updiFuse ? std::string(" (UPDI chips are not supported yet)")
                          : std::string(" (flash, eeprom, lfuse, hfuse, efuse, lock, signature, calibration)"));
        return false;
    }
    const char* const valid = update.op == 'r' ? "isrhdob" : "isrema";
    if (!std::strchr(valid, update.format))
    {
        error = std::string("format '") + update.format + "' cannot be used to " +
                (update.op == 'r' ? "write a file" : "read a file") + " in -U " + text + " (" +
                (update.op == 'r' ? "i s r h d o b" : "i s r e m a") + ")";
        return false;
    }
    if (update.op == 'w' && (update.memory == AvrdudeMemory::Signature || update.memory == AvrdudeMemory::Calibration))
    {
        error = "memory \"" + update.memoryName + "\" is read-only";
        return false;
    }
    if (update.format == 'm' && update.file == "-")
    {
        error = "immediate values (format m) cannot come from standard input";
        return false;
    }
    return true;
}

std::optional<double> ParseBitClock(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || !(number > 0) || !std::isfinite(number))
        return std::nullopt;
    std::string unit(end);
    for (char& c : unit)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (unit.empty() || unit == "us")
        return number;
    const double hz = unit == "hz" ? number : unit == "khz" ? number * 1e3 : unit == "mhz" ? number * 1e6 : 0;
    if (hz <= 0)
        return std::nullopt;
    return 1e6 / hz;
}

int IspClockForPeriod(double microseconds)
{
    // Within 1 % counts as the clock itself: periods are typed rounded (-B 2.67 for 375 kHz).
    const double asked = 1e6 / microseconds * 1.01;
    int best = ISP_CLOCK_SLOWEST;
    for (int option = ISP_CLOCK_SLOWEST; option <= ISP_CLOCK_FASTEST; ++option)
        if (IspClockHz(option) <= asked && IspClockHz(option) > IspClockHz(best))
            best = option;
    return best;
}

bool ParseAvrdudeLine(const std::vector<std::string>& args, AvrdudeLine& line, std::string& error)
{
    line = AvrdudeLine();
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--force-fuses")
        {
            line.forceFuses = true;
            continue;
        }
        if (arg == "--help")
        {
            line.help = true;
            continue;
        }
        if (arg == "--version")
        {
            line.version = true;
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-' || arg == "--" || arg.compare(0, 2, "--") == 0)
        {
            error = arg.compare(0, 2, "--") == 0 && arg.size() > 2 ? "unknown option " + arg
                                                                    : "unexpected argument \"" + arg + "\"";
            return false;
        }
        for (size_t k = 1; k < arg.size(); ++k)
        {
            const char letter = arg[k];
            bool takesValue = TakesValue(letter);
            for (const Unsupported& option : kUnsupported)
                if (option.letter == letter)
                    takesValue = option.takesValue;
            if (!takesValue)
            {
                if (!Apply(letter, "", line, error))
                    return false;
                continue;
            }
            std::string value = arg.substr(k + 1);
            if (value.empty())
            {
                if (i + 1 >= args.size())
                {
                    error = std::string("option -") + letter + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (!Apply(letter, value, line, error))
                return false;
            break;
        }
    }
    if (line.help || line.version)
        return true;
    if (line.part.empty())
    {
        error = "no part given (-p PART, such as -p m328p)";
        return false;
    }
    if (line.programmer.empty())
    {
        error = "no programmer given (-c usbasp)";
        return false;
    }
    if (line.programmer != "usbasp")
    {
        for (const char* kind : kKindsToCome)
            if (line.programmer == kind)
            {
                error = "programmer kind " + line.programmer + " is not supported yet (only usbasp)";
                return false;
            }
        error = "unknown programmer " + line.programmer + " (only usbasp)";
        return false;
    }
    if (!line.port.empty() && line.port != "usb" && line.port.compare(0, 4, "usb:") != 0)
    {
        error = "port " + line.port + " is no USB port (-P usb or -P usb:SERIAL)";
        return false;
    }
    return true;
}

const char* AvrdudeUsage()
{
    return "usage: vornix-avrdude -p PART -c usbasp [options]\n"
           "Takes avrdude's command line and programs through the same engine as vornix-avr-cli.\n"
           "  -p PART        the chip: an avrdude part id (m328p, t85 ...) or its name (atmega328p)\n"
           "  -c usbasp      the programmer kind (only usbasp so far)\n"
           "  -P PORT        usb (the first USBasp), usb:SERIAL or usb:BUS:DEV\n"
           "  -b BAUD        accepted; a USBasp has no baud rate\n"
           "  -B BITCLOCK    the ISP clock as a period in microseconds (or 125kHz ...); the nearest\n"
           "                 clock of the USBasp at or below it is taken\n"
           "  -U MEMORY:OP:FILE[:FORMAT]   any number, done in order\n"
           "                 MEMORY: flash eeprom lfuse hfuse efuse lock signature calibration\n"
           "                 OP: r read into FILE, w write FILE, v verify against FILE\n"
           "                 FORMAT: i Intel HEX, s S-record, r raw, e ELF, m immediate values,\n"
           "                 a auto (input, the default); h d o b number lists (output);\n"
           "                 raw is the default for output. FILE - is standard input or output\n"
           "  -e             erase the chip first\n"
           "  -D             no automatic erase before a flash write\n"
           "  -V             no verification after writing\n"
           "  -n             write nothing to the chip (reads and verifications still run)\n"
           "  -F             go on when the chip's signature does not match the part\n"
           "  -q             fewer messages; -q -q errors only\n"
           "  -v             more messages; -v -v for the engine's log\n"
           "  -C FILE        accepted and not read (the chip database is this program's own)\n"
           "  --force-fuses  write fuses that the fuse guard warns about\n"
           "  --help, -?     this text\n"
           "  --version      the version\n"
           "exit status: 0 success, 1 any failure\n";
}
