#include "TargetClock.h"

#include <cstring>

namespace usbasp_sim
{
namespace
{
constexpr double kExternalClockHz = 16e6;

struct RcSetting
{
    uint8_t cksel;
    double hz;
};

// Clock select fields of the parts the simulator knows (datasheets, "Device
// Clocking Options Select").
struct ClockFuses
{
    const char* part;
    uint8_t ckselMask;
    int ckdiv8Bit; // bit of CKDIV8 in the low fuse, -1: the part has none
    RcSetting rc[4];
};

const RcSetting kMegaRc[] = {{0x2, 8e6}, {0x3, 128e3}};

const ClockFuses kClockFuses[] = {
    {"ATmega8", 0x0F, -1, {{0x1, 1e6}, {0x2, 2e6}, {0x3, 4e6}, {0x4, 8e6}}},
    {"ATmega16", 0x0F, -1, {{0x1, 1e6}, {0x2, 2e6}, {0x3, 4e6}, {0x4, 8e6}}},
    {"ATmega32", 0x0F, -1, {{0x1, 1e6}, {0x2, 2e6}, {0x3, 4e6}, {0x4, 8e6}}},
    {"ATtiny13", 0x03, 4, {{0x1, 4.8e6}, {0x2, 9.6e6}, {0x3, 128e3}}},
    {"ATtiny2313", 0x0F, 7, {{0x2, 4e6}, {0x4, 8e6}, {0x6, 128e3}}},
    {"ATtiny84", 0x0F, 7, {{0x2, 8e6}, {0x4, 128e3}}},
    {"ATtiny85", 0x0F, 7, {{0x2, 8e6}, {0x3, 6.4e6}, {0x4, 128e3}}},
    {"ATmega32U4", 0x0F, 7, {{0x2, 8e6}}},
};
}

double FuseClockHz(const Part& part, uint8_t lowFuse)
{
    // The megaAVR parts not listed share one layout: CKSEL in bits 0..3,
    // 8 MHz RC at 0010, 128 kHz at 0011, CKDIV8 in bit 7.
    ClockFuses fuses{part.name, 0x0F, 7, {kMegaRc[0], kMegaRc[1]}};
    for (const ClockFuses& f : kClockFuses)
        if (std::strcmp(f.part, part.name) == 0)
            fuses = f;
    const uint8_t cksel = lowFuse & fuses.ckselMask;
    double hz = kExternalClockHz;
    for (const RcSetting& rc : fuses.rc)
        if (rc.hz > 0 && rc.cksel == cksel)
            hz = rc.hz;
    if (fuses.ckdiv8Bit >= 0 && (lowFuse & (1u << fuses.ckdiv8Bit)) == 0)
        hz /= 8;
    return hz;
}

}
