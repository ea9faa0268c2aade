#include "programmer/IspClock.h"

namespace
{
const struct
{
    const char* name;
    double hz;
} kClocks[] = {
    {"500 Hz", 500},       {"1 kHz", 1000},        {"2 kHz", 2000},        {"4 kHz", 4000},
    {"8 kHz", 8000},       {"16 kHz", 16000},      {"32 kHz", 32000},      {"93.75 kHz", 93750},
    {"187.5 kHz", 187500}, {"375 kHz", 375000},    {"750 kHz", 750000},    {"1.5 MHz", 1500000},
};
constexpr double kFirmwareDefaultHz = 375000;

bool IsOption(long option)
{
    return option >= ISP_CLOCK_SLOWEST && option <= ISP_CLOCK_FASTEST;
}
}

const char* IspClockName(int option)
{
    return IsOption(option) ? kClocks[option - 1].name : "";
}

double IspClockHz(int option)
{
    return IsOption(option) ? kClocks[option - 1].hz : kFirmwareDefaultHz;
}

int ValidIspClock(long stored)
{
    return IsOption(stored) ? static_cast<int>(stored) : ISP_CLOCK_AUTOMATIC;
}
