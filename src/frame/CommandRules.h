#pragma once

#include "chips/AVRChip.h"

// Whether a command of the main window can be used now. `chip` is the
// selected chip, nullptr while the chip list is empty; `flashFileLoaded`
// tells whether a flash file has been loaded. Commands without a rule are
// always enabled.
bool IsCommandEnabled(int id, const CAVRChip* chip, bool flashFileLoaded);

// Whether a command depends on a selected chip, so it is disabled while the
// chip list is empty.
bool CommandNeedsChip(int id);
