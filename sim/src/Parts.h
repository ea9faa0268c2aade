#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace usbasp_sim
{

// What the simulator needs to know of one AVR part (values from the
// manufacturer's datasheets).
struct Part
{
    const char* name;
    uint8_t signature[3];
    uint32_t flashSize;     // bytes
    uint32_t pageSize;      // flash page, bytes
    uint32_t eepromSize;    // bytes
    uint32_t eepromPage;    // EEPROM page for the paged instructions, bytes
    uint8_t fuseMask[3];    // implemented bits of low, high, extended fuse (0: no such byte)
    uint8_t fuseDefault[3]; // factory values (unimplemented bits set)
    uint8_t lockMask;       // implemented lock bits
    int calibrationCount;
    uint8_t calibration[4];
    int eesaveFuse;         // 0 low, 1 high, 2 extended
    int eesaveBit;
    // Serial programming: how long the chip stays busy after each write, in
    // microseconds, whether it has the EEPROM page instructions and whether
    // it answers the RDY/BSY poll.
    double eraseUs;
    double eepromWriteUs;
    bool eepromPaged;
    bool pollsReady;
    double flashWriteUs = 4500;
};

const Part* FindPart(const std::string& name);
const Part& DefaultPart();
std::vector<std::string> PartNames();

}
