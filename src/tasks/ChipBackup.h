#pragma once

#include <cstdint>

#include <wx/string.h>

#include "hex/AvrElf.h"

struct CAVRChip;
struct TaskRequest;

// The operations of a task that reads everything a backup holds.
uint32_t BackupTasks(const CAVRChip& chip);

// A whole chip as one ELF image, from a finished backup task: flash, EEPROM,
// the fuse bytes the chip has, lock and the signature read.
AvrElfImage BackupImage(const TaskRequest& done, const CAVRChip& chip);

// Sets up `request` to write everything of `image` back and verify it:
// erase, flash, EEPROM, fuses and lock (the fuse write is the engine's, so
// the fuse safety check covers it). The images are filled from the file.
// Returns the task flags, or 0 with the reason when the file does not fit
// the chip (its size, its fuses, its signature).
uint32_t PrepareRestore(const AvrElfImage& image, const CAVRChip& chip, TaskRequest& request, wxString& reason);
