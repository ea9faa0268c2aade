#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockRules.h"
#include "Fuse/FuseGuardTable.h"
#include "Fuse/FuseSafety.h"

struct CAVRChip;
class CClockSystem;

// The fuse guard's own judgement, by the table compiled into the program:
// the data files explain a fuse setting, the table decides what a write
// may do without a question.

// The table's entry for a chip record: the chip of its signature and name;
// when the name is none of that signature's, the first chip of it (the
// lock-out bits are the same; where its factory or clock values are not,
// the data files disagree). The name alone is no disagreement: a database
// may call a part what it likes. nullptr when the signature is unknown.
const GuardedChip* GuardedChipFor(const CAVRChip& chip);

// The clock-select field of the bytes (its bits in their places), when
// they hold the byte.
std::optional<uint8_t> GuardClockField(const GuardedChip& guard, const FuseBytes& bytes);

// The data files' kind of a source as the table counts it.
GuardClockKind GuardKindOf(ClockSourceKind kind);
bool IsExternal(GuardClockKind kind);
// An English name of a source of that kind, as the clock systems spell it
// (so their catalog entry translates it), for a source the clock system
// does not name.
const char* GuardKindName(GuardClockKind kind);

// Where the chip record, its fuse layouts and its clock system say other
// than the table, in one line naming the file ("fuselayout.xml names high
// fuse bit 7 of ATmega328P \"RSTDISBL \", not RSTDISBL"); empty when they
// agree. Layouts that are not whole and a clock system that cannot be read
// are left to their own questions; `system` is nullptr when the chip's
// clock system is not loaded.
wxString GuardDisagreement(const CAVRChip& chip, const GuardedChip& guard, const ChipFuseLayouts& layouts,
                           const CClockSystem* system);

// The lock-out bits at the table's places: a warning for each that the
// write moves to the value that ends ISP programming.
void CheckGuardedLockOut(const GuardedChip& guard, const FuseChange& change, std::vector<FuseWarning>& warnings);

// The fields with reserved values (the brown-out level): a warning for each
// that the write moves to a value the chip does not define.
void CheckGuardedFields(const GuardedChip& guard, const FuseChange& change, std::vector<FuseWarning>& warnings);

// The rule of a write with every byte judged: a chip the table does not
// know, or data files that disagree with it, is a question; then the
// lock-out bits (by the table, or by the layouts' names for a chip it does
// not know) and the fields with reserved values.
void CheckWithGuardTable(const CAVRChip& chip, const GuardedChip* guard, const CClockSystem* system,
                         const FuseChange& change, std::vector<FuseWarning>& warnings);
