#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The memories a programmer reads and writes.
enum class FuseMemory
{
    Low,
    High,
    Extended,
    Lock,
};

// The steps of a programming task, as a programmer can or cannot do them.
enum class ProgrammerStep
{
    Erase,
    ReadFlash,
    WriteFlash,
    ReadEEPROM,
    WriteEEPROM,
    ReadFuses, // fuses, lock and calibration bytes
    WriteFuses,
    WriteLock,
};

// What a programmer can do, said before anything is sent to it.
struct ProgrammerAbilities
{
    bool erase = true;
    bool readFlash = true;
    bool writeFlash = true;
    bool readEEPROM = true;
    bool writeEEPROM = true;
    bool readFuses = true;
    bool writeFuses = true;
    bool writeLock = true;
    // The longest read and write it takes in one request.
    uint32_t readBlock = 0;
    uint32_t writeBlock = 0;
    // Whether it sets an ISP clock (SetISPClock), whether it carries the
    // target's UART (a bridge a terminal can use).
    bool ispClock = false;
    bool uartBridge = false;

    bool Can(ProgrammerStep step) const;
};

// How a chip's EEPROM is written through its own instructions: its write
// time (0: not known), its EEPROM page (0: none) and whether it answers the
// RDY/BSY poll.
struct EEPROMTiming
{
    uint32_t writeUs = 0;
    uint32_t pageSize = 0;
    bool pollReady = false;
};

// One kind of programmer, as the task engine, the session, the station and
// the tools talk to it. Every operation returns success; a failure has been
// logged by the programmer.
class Programmer
{
public:
    virtual ~Programmer() = default;

    // Its kind, as the user knows it ("USBasp").
    virtual std::string Name() const = 0;
    virtual ProgrammerAbilities Abilities() const = 0;

    virtual void SetPort(const std::string& port) = 0;
    virtual const std::string& Port() const = 0;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Negative when the last transfer itself failed (a programmer gone), not
    // the target.
    virtual int LastResult() const = 0;

    virtual bool EnterProgramming() = 0;
    virtual bool LeaveProgramming() = 0;
    // Tells a failed transfer apart from a chip that answers 00 00 00.
    virtual bool ReadSignature(uint32_t* signature) = 0;
    // Erases and waits until done: the chip's erase time (0: not known) and
    // whether it answers the RDY/BSY poll.
    virtual bool ChipErase(uint32_t eraseUs, bool pollReady) = 0;

    virtual bool ReadFlash(uint32_t address, uint8_t* buffer, int length) = 0;
    // Whole pages of `pageSize` from a page start; each page is written on
    // the chip before the call returns.
    virtual bool WritePages(uint32_t address, const uint8_t* data, int length, int pageSize) = 0;
    virtual bool ReadEEPROM(uint32_t address, uint8_t* buffer, int length) = 0;
    // Writes the bytes of image[0, length) that differ from what the chip
    // holds there (`chip`), by whatever way this programmer writes EEPROM
    // best for the chip's timing.
    virtual bool WriteEEPROMChanges(uint32_t address, const uint8_t* image, const uint8_t* chip, uint32_t length,
                                    const EEPROMTiming& timing) = 0;

    virtual bool ReadFuse(FuseMemory memory, uint8_t* value) = 0;
    virtual bool WriteFuse(FuseMemory memory, uint8_t value) = 0;
    // The calibration bytes, the first in the low byte.
    virtual bool ReadCalibrationBytes(uint32_t* value) = 0;

    // How a SETISPSCK-like request was taken.
    enum class ClockResult
    {
        Set,         // used from the next EnterProgramming
        Unsupported, // the programmer keeps its own clock
        Failed,      // the request failed
    };
    // The ISP clock option (see IspClock.h) for the following entry into
    // programming; only for a programmer whose abilities say ispClock.
    virtual ClockResult SetISPClock(int option) = 0;

    // Where the flash a program may take ends; a bootloader keeps the rest.
    // Asked after the signature was read.
    virtual uint32_t ProgramFlashEnd(uint32_t flashSize) const { return flashSize; }

    // How the programmer waits for the chip; a window passes a wait that
    // keeps its event loop running. An empty function restores the sleep.
    virtual void SetWait(std::function<void(int milliseconds)> wait) = 0;
};
