#pragma once

#include <string>

namespace usbasp_sim
{

// Faults a test or USBASP_SIM_FAULT can inject.
struct Faults
{
    bool noDevice = false;
    bool wrongProduct = false;
    bool openFails = false;
    bool noTarget = false;
    int enableFails = 0;        // the first N programming enables fail
    std::string wrongChip;      // the target is this part instead
    long unplugAfter = -1;      // requests after the N-th fail (-1: never)
    bool noExtensions = false;
    // The target's system clock: ISP only works while SCK <= clock / 4.
    // 0: any clock works; targetClockFromFuses: taken from the low fuse.
    double targetClockHz = 0;
    bool targetClockFromFuses = false;
    // A chip erase lasts this long (microseconds); 0: the part's own time.
    double eraseUs = 0;
    // An operator who swaps boards: after the programmer releases a board
    // whose memory it changed, the socket stays empty for this many
    // programming enables, then holds a new, erased chip (-1: never).
    int swapBoards = -1;
    // A programmer that takes at most 254 data bytes in one control-OUT
    // request: past them it stalls (the bytes before it have reached the
    // firmware).
    bool noLongWrites = false;
};

// Parses "no-target,enable-fails=3,...". On error returns false and says why.
bool ParseFaults(const std::string& text, Faults& faults, std::string& error);

}
