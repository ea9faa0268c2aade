#pragma once

// The ISP clock options of the USBasp firmware (its SETISPSCK request), and
// the automatic choice among them.
constexpr int ISP_CLOCK_AUTOMATIC = 0;
constexpr int ISP_CLOCK_SLOWEST = 1;  // 500 Hz
constexpr int ISP_CLOCK_FASTEST = 12; // 1.5 MHz

// "500 Hz" ... "1.5 MHz" for the options 1 to 12; "" for anything else.
const char* IspClockName(int option);
// The clock in Hz of an option 1 to 12; the firmware's own 375 kHz otherwise.
double IspClockHz(int option);
// A stored choice: 1 to 12 as it is, anything else automatic.
int ValidIspClock(long stored);
