#pragma once

#include <optional>
#include <string>
#include <vector>

// The memories an avrdude -U operation names that this program has.
enum class AvrdudeMemory
{
    Flash,
    EEPROM,
    LowFuse,
    HighFuse,
    ExtFuse,
    Lock,
    Signature,
    Calibration,
};

// One -U MEMORY:OP:FILE[:FORMAT].
struct AvrdudeUpdate
{
    AvrdudeMemory memory = AvrdudeMemory::Flash;
    std::string memoryName; // as typed
    char op = 'w';          // r, w or v
    std::string file;       // "-": standard input or output
    char format = 'a';      // i s r e m a (input), i s r h d o b (output)
};

// An avrdude command line, read.
struct AvrdudeLine
{
    std::string part;       // -p
    std::string programmer; // -c
    std::string port;       // -P, "" when not given
    std::optional<long> baud;
    std::optional<double> bitClockMicroseconds; // -B as a period
    std::vector<AvrdudeUpdate> updates;
    bool erase = false;       // -e
    bool noAutoErase = false; // -D
    bool noVerify = false;    // -V
    bool noWrite = false;     // -n
    bool force = false;       // -F: go on past a wrong signature
    bool forceFuses = false;  // --force-fuses: write fuses the guard warns about
    int quiet = 0;            // -q, -qq
    int verbose = 0;          // -v, -vv ...
    std::vector<std::string> configFiles; // -C, accepted and not read
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name the way avrdude reads them:
// options may be glued to their letters (-patmega328p, -Uflash:w:x.hex:i)
// and flags grouped (-qq, -eV). False with a one-line reason in `error` for
// anything avrdude would refuse, an option this program does not have, or a
// programmer kind it cannot drive yet.
bool ParseAvrdudeLine(const std::vector<std::string>& args, AvrdudeLine& line, std::string& error);

// Reads one -U argument; false with the reason.
bool ParseAvrdudeUpdate(const std::string& text, AvrdudeUpdate& update, std::string& error);

// -B as avrdude takes it: a period in microseconds, or a frequency with Hz,
// kHz or MHz after it; the period in microseconds, none when unreadable.
std::optional<double> ParseBitClock(const std::string& text);

// The ISP clock option of the USBasp (1..12) nearest to a bit-clock period
// without being faster than it, or the slowest when it is slower than all.
int IspClockForPeriod(double microseconds);

// The --help text.
const char* AvrdudeUsage();
