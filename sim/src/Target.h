#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Parts.h"

namespace usbasp_sim
{

// An AVR chip as seen through its serial programming interface: memories,
// fuses, lock bits and the four-byte instructions that reach them.
class Target
{
public:
    explicit Target(const Part& part);

    const Part& GetPart() const { return *m_part; }

    // Reset held low by the programmer (connected) or released. Either is a
    // reset of the chip: programming mode ends and the page buffers clear.
    void SetReset(bool held);
    bool ResetHeld() const { return m_reset; }
    bool InProgrammingMode() const { return m_programming; }

    // Shifts one instruction through; the answer holds what the chip shifted
    // out during each of the four bytes. Returns true when memory changed.
    bool Execute(const uint8_t in[4], uint8_t out[4]);

    void Erase();

    // The chip's clock, in microseconds: the time the next instruction
    // arrives. A write keeps the chip busy for its write time; until then it
    // answers the RDY/BSY poll with busy and hears nothing else.
    void SetTime(double us) { m_nowUs = us; }
    bool Busy() const { return m_nowUs < m_readyAtUs; }
    // A chip erase lasts this long instead of the part's time (0: the part's).
    void SetEraseUs(double us) { m_eraseUs = us; }

    std::vector<uint8_t> flash;
    std::vector<uint8_t> eeprom;
    std::array<uint8_t, 3> fuses; // raw, low/high/extended
    uint8_t lock;
    std::array<uint8_t, 4> calibration;
    std::array<uint8_t, 3> signature;

    // Value read through the programmer: bits the part lacks read as 1.
    uint8_t ReadFuse(int which) const;
    uint8_t ReadLock() const { return static_cast<uint8_t>(lock | ~m_part->lockMask); }

private:
    bool WritePage(uint32_t wordAddress);
    bool EesaveProgrammed() const;
    void ClearPageBuffers();
    void BusyFor(double us) { m_readyAtUs = m_nowUs + us; }

    const Part* m_part;
    bool m_reset = false;
    bool m_programming = false;
    uint8_t m_extended = 0;     // extended address byte (instruction 4D)
    uint8_t m_lastOut = 0xFF;   // last byte still in the shift register
    // The flash page buffer; a location keeps the first byte loaded into it
    // until a page write, an erase or a reset clears the buffer.
    std::vector<uint8_t> m_pageBuffer;
    std::vector<bool> m_pageLoaded;
    std::vector<int> m_eepromBuffer; // -1: not loaded
    double m_nowUs = 0;
    double m_readyAtUs = 0;
    double m_eraseUs = 0;
};

}
