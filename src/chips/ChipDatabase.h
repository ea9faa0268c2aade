#pragma once

#include <cstddef>

#include <wx/string.h>

#include "chips/AVRChip.h"

// "./Data/chips.xml": the chip database, relative to the working directory.
wxString ChipDatabasePath();

// The chip to select for a stored index: the index itself when it names a
// chip, compared as an unsigned number (so a negative one does not), else 0.
size_t ValidChipIndex(long stored, size_t chipCount);

// Reads the chip database at `path` and appends every chip of it to `chips`.
// Every failure is reported through the log. Returns true
// when the whole file was read; on false the chips read before the failure
// stay in `chips`, and the caller does not offer them in the Chip menu.
bool ReadChipDatabase(const wxString& path, CAVRChipArray& chips);

// Help text of the chip's Chip menu item (translated).
wxString FormatChipHelp(const CAVRChip& chip);

// The Chip Info text, 15 lines, not translated.
wxString FormatChipInfo(const CAVRChip& chip);
