#pragma once

#include <vector>

#include <wx/string.h>

#include "tasks/TaskHost.h"

// What a run has done to the chip so far. When a run stops early (an abort,
// a skipped step) the user is told what the chip now holds, because a chip
// that was erased and half written must not be mistaken for a programmed one.
struct ChipChanges
{
    enum class Memory
    {
        Untouched,
        Partial,  // some blocks of the new data sent, not all
        Written,  // all sent, not read back
        Verified, // all sent and read back equal
    };

    bool erased = false;
    // The erase was sent but failed: nothing of the new program is there.
    bool eraseFailed = false;
    Memory flash = Memory::Untouched;
    Memory eeprom = Memory::Untouched;
    // The run was to write fuse or lock bytes, and has sent them (some of
    // them, when it failed on the way).
    bool fusesWanted = false;
    bool fusesWritten = false;
};

struct ChipStateLine
{
    LogKind kind;
    wxString text;
};

// The lines (translated) that say what the chip holds after a run that
// stopped early; "Nothing was written" when it was not changed at all.
std::vector<ChipStateLine> ChipStateLines(const ChipChanges& changes);
