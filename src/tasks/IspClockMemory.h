#pragma once

#include <wx/string.h>

#include "programmer/IspClock.h"

// The ISP clock the automatic choice settled on, kept by the task's owner so
// the next task on the same chip selection starts there instead of at the
// fastest clock.
struct IspClockMemory
{
    wxString chip;                   // name of the chip selected then
    int option = ISP_CLOCK_AUTOMATIC; // the firmware's option number, 0: none yet
};
