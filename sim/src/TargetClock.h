#pragma once

#include <cstdint>

#include "Parts.h"

namespace usbasp_sim
{

// System clock of a part running from the clock its low fuse selects: the
// internal RC oscillators at their nominal frequency, every crystal,
// resonator or external-clock setting taken as 16 MHz, divided by 8 while
// CKDIV8 is programmed.
double FuseClockHz(const Part& part, uint8_t lowFuse);

}
