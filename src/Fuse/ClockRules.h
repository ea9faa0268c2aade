#pragma once

#include <array>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "Fuse/ClockSystem.h"

// The clock fuse bits, in the order the bit view lists them. PLLCK exists
// only on chips whose PLL can clock the core (ATtiny26).
enum class ClockBit
{
    CKSEL0,
    CKSEL1,
    CKSEL2,
    CKSEL3,
    SUT0,
    SUT1,
    CKOPT,
    PLLCK
};
constexpr int kClockBitCount = 8;

// Name of a clock bit as the fuse layouts spell it ("cksel0" ... "pllck").
wxString ClockBitName(ClockBit bit);

// One bit to set: 1 is unprogrammed, 0 programmed.
struct ClockBitChange
{
    ClockBit bit;
    bool one;
    bool operator==(const ClockBitChange& o) const { return bit == o.bit && one == o.one; }
};
using ClockBitChanges = std::vector<ClockBitChange>;

// What choosing each list entry sets, in the order the bits are set.
// The source sets PLLCK where it names it ("0" or "1"), and CKSEL3..CKSEL0
// from its own pattern only when it has no option list: '1' gives 1, '-' (or
// a pattern too short to reach the bit) leaves the bit alone, any other
// character gives 0.
ClockBitChanges SourceChanges(const CClockType& type);
// '1' gives 1, '0' gives 0, anything else leaves the bit alone.
ClockBitChanges OptionChanges(const CClockType& type, int option);
// SUT1, SUT0 from the sut pattern as options do, then CKSEL0 from "0"/"1".
ClockBitChanges StartupChanges(const CClockType& type, int startup);
// CKOPT: "1" gives 1, anything else 0.
ClockBitChanges CkoptChanges(const CClockType& type, int ckopt);

// The seven bits as far as they are known (a chip may lack some).
using ClockBits = std::array<std::optional<bool>, kClockBitCount>;

// Applies changes to bit values.
void ApplyClockChanges(const ClockBitChanges& changes, ClockBits& bits);

// What the OK check of the clock dialog finds missing first.
enum class ClockCheck
{
    Pass,
    NoSource,
    NoOption,
    NoStartup,
    NoOscillator
};

// Selections are list indexes, -1 when nothing is chosen. A source with no
// oscillator options needs no oscillator choice.
ClockCheck CheckClockChoices(const CClockType* type, int option, int startup, int ckopt);

// The reminder for a failed check (translated).
wxString ClockCheckMessage(ClockCheck check, const CClockType* type);

// Short help of one row of the clock dialog (translated).
enum class ClockRow
{
    Source,
    Option,
    Startup,
    Oscillator
};
wxString ClockRowHelp(ClockRow row, const CClockType* type, int selection);

// Kind of a clock source, told by the picture name the clock system gives
// the type.
enum class ClockSourceKind
{
    Unknown,
    InternalRC,
    InternalSlow, // the 128 kHz (or slower) internal oscillator
    ExternalClock,
    Crystal,
    LowFrequencyCrystal, // a 32.768 kHz watch crystal
    ExternalRC,
};
ClockSourceKind KindOfClockType(const CClockType& type);

// True for the sources a chip cannot run from without parts outside it.
bool IsExternalClockKind(ClockSourceKind kind);

// The choice a fuse setting matches: indexes into the clock system, -1 for a
// list the source does not have.
struct ClockSelection
{
    int type = -1;
    int option = -1;
    int startup = -1;
    int ckopt = -1;
    ClockSourceKind kind = ClockSourceKind::Unknown;
};

// Finds the first source, option and start-up time whose patterns agree with
// the known bits; none when no choice of the clock system matches.
std::optional<ClockSelection> FindClockSelection(const CClockSystem& system, const ClockBits& bits);

// The frequency the selection runs the oscillator at, where the clock
// system says it (the internal oscillators and the watch crystal: "8 MHz",
// "128 kHz", "32.768 kHz" in the option or source name); none for parts
// outside the chip whose frequency only the board knows.
std::optional<double> ClockSelectionHz(const CClockSystem& system, const ClockSelection& found);

// "8 MHz", "1.2 MHz", "16 kHz", "500 Hz".
wxString FormatFrequency(double hz);

// "Clock: <source>, <option>, start-up <time>[, <oscillator option>]",
// or a line saying the setting matches no listed source. With CKDIV8
// programmed (`divided`), the line ends with the divided clock.
wxString DescribeClockSelection(const CClockSystem& system, const std::optional<ClockSelection>& found,
                                bool divided = false);
