#pragma once

#include <cstddef>

#include "chips/AVRChip.h"

// The Chip menu owns the command ids 500..600, so no more chips can be chosen.
constexpr size_t kMaxChips = 101;

// Drops the chips beyond what the Chip menu can hold, and says once through
// the log how many were dropped. The reader itself keeps every chip, so the
// console and the station are not limited by the menu.
void KeepMenuChips(CAVRChipArray& chips);
