#pragma once

#include <array>
#include <cstdint>

#include "Parts.h"

namespace usbasp_sim
{

// What the board has fitted beside the chip: a crystal (the default, 16 MHz)
// or an oscillator module driving XTAL1 (an external clock).
struct Oscillator
{
    double hz = 16e6;
    bool isClock = false;
};

// The core's frequency for the fuses latched at reset: the internal RC
// oscillators at their nominal value, 128 kHz, the board's crystal or clock,
// a 32.768 kHz watch crystal; CKDIV8 divides by 8. 0: the clock needs a part
// the board lacks (external RC, an external clock with none fitted, a crystal
// above 8 MHz without CKOPT on the parts that have it), so the chip does not run.
double CoreClockHz(const Part& part, const std::array<uint8_t, 3>& fuses, const Oscillator& board);

// How long the chip waits after reset before it runs, from its SUT bits: no
// delay, 4.1 ms, 65 ms (and 65 ms for the setting some clocks reserve), as
// the datasheets give it for the internal oscillators; the crystals' 1K or
// 16K oscillator cycles on top are left out.
double StartUpSeconds(const Part& part, const std::array<uint8_t, 3>& fuses);

// The byte address the core starts at after reset: the reset vector, or the
// start of the boot section its BOOTSZ bits choose when BOOTRST is programmed.
uint32_t ResetAddress(const Part& part, const std::array<uint8_t, 3>& fuses);

}
