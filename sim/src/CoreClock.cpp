#include "CoreClock.h"

#include <cstring>

namespace usbasp_sim
{
namespace
{
enum class Source { None, Rc, Crystal, LowCrystal, External, Pll };

struct Range
{
    uint8_t from, to; // CKSEL values, inclusive
    Source source;
    double rcHz;
};

// Clock select fields from the datasheets' "Device Clocking Options Select"
// tables. Settings not listed (reserved, external RC) need a part the board lacks.
struct ClockLayout
{
    const char* parts[8];
    uint8_t ckselMask;
    int ckdiv8Bit;    // in the low fuse, -1: none
    int ckoptBit;     // in the high fuse, -1: none
    Range ranges[6];
};

const ClockLayout kLayouts[] = {
    {{"ATmega8", "ATmega16", "ATmega32"}, 0x0F, -1, 4,
     {{0x0, 0x0, Source::External, 0}, {0x1, 0x1, Source::Rc, 1e6}, {0x2, 0x2, Source::Rc, 2e6},
      {0x3, 0x3, Source::Rc, 4e6}, {0x4, 0x4, Source::Rc, 8e6}, {0x9, 0x9, Source::LowCrystal, 0}}},
    {{"ATtiny13"}, 0x03, 4, -1,
     {{0x0, 0x0, Source::External, 0}, {0x1, 0x1, Source::Rc, 4.8e6}, {0x2, 0x2, Source::Rc, 9.6e6},
      {0x3, 0x3, Source::Rc, 128e3}}},
    {{"ATtiny2313"}, 0x0F, 7, -1,
     {{0x0, 0x0, Source::External, 0}, {0x2, 0x3, Source::Rc, 4e6}, {0x4, 0x5, Source::Rc, 8e6},
      {0x6, 0x6, Source::Rc, 128e3}, {0x8, 0xF, Source::Crystal, 0}}},
    {{"ATtiny85"}, 0x0F, 7, -1,
     {{0x0, 0x0, Source::External, 0}, {0x1, 0x1, Source::Pll, 16e6}, {0x2, 0x2, Source::Rc, 8e6},
      {0x3, 0x3, Source::Rc, 6.4e6}, {0x4, 0x4, Source::Rc, 128e3}, {0x6, 0x6, Source::LowCrystal, 0}}},
    {{"ATtiny84"}, 0x0F, 7, -1,
     {{0x0, 0x0, Source::External, 0}, {0x2, 0x2, Source::Rc, 8e6}, {0x4, 0x4, Source::Rc, 128e3},
      {0x6, 0x6, Source::LowCrystal, 0}, {0x8, 0xF, Source::Crystal, 0}}},
    {{"ATmega32U4"}, 0x0F, 7, -1,
     {{0x0, 0x0, Source::External, 0}, {0x2, 0x2, Source::Rc, 8e6}, {0x8, 0xF, Source::Crystal, 0}}},
    // Every other megaAVR here: ATmega48/88/168/328P, 644P, 1284P, 2560.
    {{nullptr}, 0x0F, 7, -1,
     {{0x0, 0x0, Source::External, 0}, {0x2, 0x2, Source::Rc, 8e6}, {0x3, 0x3, Source::Rc, 128e3},
      {0x4, 0x5, Source::LowCrystal, 0}, {0x6, 0xF, Source::Crystal, 0}}},
};

const ClockLayout& LayoutOf(const Part& part)
{
    for (const ClockLayout& layout : kLayouts)
        for (const char* name : layout.parts)
            if (name && std::strcmp(name, part.name) == 0)
                return layout;
    return kLayouts[sizeof kLayouts / sizeof kLayouts[0] - 1];
}

constexpr double kWatchCrystalHz = 32768;
constexpr double kCrystalWithoutCkoptHz = 8e6;

// Boot sections: where BOOTRST and BOOTSZ live and the smallest section.
struct BootLayout
{
    const char* part;
    int fuse;             // 1 high, 2 extended
    uint32_t smallestWords;
};

const BootLayout kBoot[] = {
    {"ATmega8", 1, 128},     {"ATmega16", 1, 128},     {"ATmega32", 1, 256},   {"ATmega88", 2, 128},
    {"ATmega168", 2, 128},   {"ATmega328P", 1, 256},   {"ATmega644P", 1, 512}, {"ATmega1284P", 1, 512},
    {"ATmega2560", 1, 512},  {"ATmega32U4", 1, 256},
};
}

double CoreClockHz(const Part& part, const std::array<uint8_t, 3>& fuses, const Oscillator& board)
{
    const ClockLayout& layout = LayoutOf(part);
    const uint8_t cksel = fuses[0] & layout.ckselMask;
    double hz = 0;
    for (const Range& r : layout.ranges)
    {
        if (r.source == Source::None || cksel < r.from || cksel > r.to)
            continue;
        switch (r.source)
        {
        case Source::Rc:
        case Source::Pll:
            hz = r.rcHz;
            break;
        case Source::LowCrystal:
            hz = kWatchCrystalHz;
            break;
        case Source::External:
            hz = board.isClock ? board.hz : 0;
            break;
        case Source::Crystal:
            // An oscillator module on XTAL1 drives a crystal setting as well.
            hz = board.hz;
            break;
        case Source::None:
            break;
        }
        break;
    }
    // The ATmega8/16/32 put their crystal settings above the listed ones;
    // without CKOPT their oscillator swings too little above 8 MHz.
    if (layout.ckoptBit >= 0 && cksel >= 0xA)
    {
        hz = board.hz;
        if (!board.isClock && (fuses[1] & (1u << layout.ckoptBit)) != 0 && hz > kCrystalWithoutCkoptHz)
            hz = 0;
    }
    if (layout.ckdiv8Bit >= 0 && (fuses[0] & (1u << layout.ckdiv8Bit)) == 0)
        hz /= 8;
    return hz;
}

double StartUpSeconds(const Part& part, const std::array<uint8_t, 3>& fuses)
{
    // SUT sits above CKSEL: bits 5..4, on the ATtiny13 bits 3..2.
    const int shift = std::strcmp(part.name, "ATtiny13") == 0 ? 2 : 4;
    static const double kDelay[] = {0, 4.1e-3, 65e-3, 65e-3};
    return kDelay[(fuses[0] >> shift) & 0x03];
}

uint32_t ResetAddress(const Part& part, const std::array<uint8_t, 3>& fuses)
{
    for (const BootLayout& b : kBoot)
    {
        if (std::strcmp(b.part, part.name) != 0)
            continue;
        const uint8_t fuse = fuses[b.fuse];
        if (fuse & 0x01)
            return 0;
        const int bootsz = (fuse >> 1) & 0x03;
        const uint32_t words = b.smallestWords << (3 - bootsz);
        return part.flashSize - words * 2;
    }
    return 0;
}

}
