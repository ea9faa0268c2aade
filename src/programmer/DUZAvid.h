#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "programmer/Programmer.h"

struct usb_dev_handle;

// Outcome of a request of the firmware's extensions (UART bridge, MPU6050).
// A firmware without them answers such requests with no data and no error,
// which is told apart from a failed transfer.
enum class ExtensionResult
{
    Ok,
    Unsupported,
    Failed,
};

// Driver of the USBasp programmer: finds it on the USB bus and turns every
// programming action into vendor control requests (libusb 0.1 API). Knows
// nothing of chips, files or windows. Every operation returns success.
// Behind the programmer seam it is the USBasp: the ISP clock, the EEPROM
// strategies and the fuse instructions are its own.
class DUZAvid : public Programmer
{
public:
    DUZAvid();
    ~DUZAvid() override;
    DUZAvid(const DUZAvid&) = delete;
    DUZAvid& operator=(const DUZAvid&) = delete;

    // The programmer Open takes: "" (or "usb") the first USBasp found,
    // "usb:BUS:DEV" or "usb:SERIAL" one of several (see ProgrammerPorts.h).
    void SetPort(const std::string& port) override { m_strPort = port; }
    const std::string& Port() const override { return m_strPort; }
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_bOpen; }
    // What usb_control_msg returned for the last request: negative when the
    // transfer itself failed (an unplugged programmer), not the target.
    int LastResult() const override { return m_nLastResult; }

    std::string Name() const override;
    ProgrammerAbilities Abilities() const override;
    bool EnterProgramming() override { return PowerOn(); }
    bool LeaveProgramming() override { return PowerOff(); }
    bool WritePages(uint32_t address, const uint8_t* data, int length, int pageSize) override;
    // A chip whose EEPROM write time is known is written through its own
    // instructions (a page at a time where it has the page instructions) and
    // waited for by that time or its RDY/BSY answer; else through the
    // firmware's EEPROM request, which waits far longer per byte.
    bool WriteEEPROMChanges(uint32_t address, const uint8_t* image, const uint8_t* chip, uint32_t length,
                            const EEPROMTiming& timing) override;
    bool ReadFuse(FuseMemory memory, uint8_t* value) override;
    bool WriteFuse(FuseMemory memory, uint8_t value) override;

    bool PowerOn();
    bool PowerOff();
    bool Transmit(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t answer[4]);
    uint32_t ReadSignature();
    // The same read, telling a failed transfer apart from a chip that
    // answers 00 00 00.
    bool ReadSignature(uint32_t* signature) override;
    // Erases the chip and waits until it is done: `eraseUs` is the chip's
    // erase time (0: not known, a long safe wait is taken), `pollReady` whether
    // the chip answers the RDY/BSY poll, which then ends the wait as soon as
    // the chip is ready.
    bool ChipErase(uint32_t eraseUs, bool pollReady) override;
    // Waits for a write the chip is doing: its write time `writeUs`, then,
    // when the chip has the poll, until RDY/BSY says ready (false when the
    // chip stays busy far beyond its time). With the poll, the time is
    // counted from when the write instruction (WriteEEPROMByte,
    // WriteEEPROMPage) went out.
    bool WaitReady(uint32_t writeUs, bool pollReady);

    // Set: the standard firmware's answer, used from the next PowerOn.
    // Chooses the ISP clock (option 1 = 500 Hz ... 12 = 1.5 MHz, see
    // IspClock.h) for the following PowerOn. Logs nothing.
    ClockResult SetISPClock(int option) override;

    bool SetLongAddress(uint32_t address);
    // Any length up to one control transfer. Blocks longer than 254 bytes go
    // in one request until the programmer refuses one; the refused block is
    // then written again, and every later one, in requests of at most 254
    // bytes, for the life of this object. A block that starts a page (flag
    // 1) can be written again; a refused block that continues one fails.
    bool WriteFlash(uint32_t address, const uint8_t* data, int length, int pageSize, int blockFlags);
    // Whether flash writes go in requests of at most 254 bytes.
    bool ShortWrites() const { return m_bShortWrites; }
    bool ReadFlash(uint32_t address, uint8_t* buffer, int length) override;
    bool WriteEEPROM(uint32_t address, const uint8_t* data, int length);
    bool ReadEEPROM(uint32_t address, uint8_t* buffer, int length) override;
    // EEPROM through the chip's own instructions, each one request; the
    // caller waits for the write (WaitReady).
    bool WriteEEPROMByte(uint32_t address, uint8_t value);
    bool LoadEEPROMPageByte(uint32_t address, int pageSize, uint8_t value);
    bool WriteEEPROMPage(uint32_t address, int pageSize);

    bool ReadLowFuse(uint8_t* value);
    bool ReadHighFuse(uint8_t* value);
    bool ReadExtendedFuse(uint8_t* value);
    bool ReadLockByte(uint8_t* value);
    bool ReadCalibrationBytes(uint32_t* value) override;
    bool WriteLowFuse(uint8_t value);
    bool WriteHighFuse(uint8_t value);
    bool WriteExtendedFuse(uint8_t value);
    bool WriteLockByte(uint8_t value);

    bool UARTStart();
    // False when the programmer did not take the request (or is not open).
    bool UARTStop();
    bool UARTSend(const char* text);
    // The number of bytes the firmware holds, 0..255.
    ExtensionResult UARTGetWaiting(uint8_t* count);
    // Asks for `count` bytes; `received` tells how many arrived.
    bool UARTReadData(uint8_t* buffer, int count, int* received);

    ExtensionResult MPU6050Start();
    ExtensionResult MPU6050TakeReadings();
    int GetAccelX() const { return m_nAccelX; }
    int GetAccelY() const { return m_nAccelY; }
    int GetAccelZ() const { return m_nAccelZ; }

    // How the driver waits for the chip (after an erase). By default it
    // sleeps; a window passes a wait that keeps its event loop running.
    // An empty function restores the sleep.
    void SetWait(std::function<void(int milliseconds)> wait) override { m_wait = std::move(wait); }

private:
    void Wait(int milliseconds);

    // Every request to the device passes through here (and is traced when
    // VORNIX_USB_TRACE=1). Returns what usb_control_msg returned.
    int ControlRequest(int requestType, int request, int value, int index, uint8_t* data, int length,
                       int timeout);
    // A request whose failure is logged as failure, tagged with the operation.
    bool LoggedRequest(const char* operation, const char* failure, int requestType, int request, int value,
                       int index, uint8_t* data, int length, int timeout);
    bool MemoryBlock(const char* operation, const char* failure, int request, uint32_t address, uint8_t* data,
                     int length);
    bool ReadByteInstruction(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* value);
    ExtensionResult MpuRequest(const char* operation, int request, uint8_t* answer, int length);

    // Sets the address of the next memory block unless the programmer already
    // points there (a firmware that carries the address on from one block to
    // the next). False when the address request failed.
    bool PrepareAddress(uint32_t address);
    // After a block transfer: where the programmer's address now points.
    void BlockDone(int length, bool ok);
    bool AddressCarriesOn();
    // Polls RDY/BSY until the chip is ready; false when it stays busy far
    // beyond `writeUs` or a transfer fails.
    bool PollReady(uint32_t writeUs);
    void Sleep(uint32_t us);
    int IspTimeout(double cycles) const;
    int MemoryTimeout(int length) const;
    bool WriteFlashRequests(uint32_t address, const uint8_t* data, int length, int pageSize, int blockFlags);
    // A write instruction is about to go out (WaitReady counts from here).
    void NoteWriteSent();

    usb_dev_handle* m_pHandle;
    std::string m_strPort;
    char m_strProduct[256];
    int m_nAccelX;
    int m_nAccelY;
    int m_nAccelZ;
    bool m_bOpen;
    std::function<void(int)> m_wait;

    // Result of the last request, and what is known of the programmer since
    // Open: its ISP clock option (0: its own), whether it carries addresses
    // on (-1: not asked yet), and where its address points when known.
    int m_nLastResult = 0;
    int m_nIspClock = 0;
    int m_nCarriesOn = -1;
    bool m_bNextAddressKnown = false;
    uint32_t m_nNextAddress = 0;
    // A long write was refused: flash goes in short requests from then on.
    bool m_bShortWrites = false;
    bool m_bWriteSent = false;
    std::chrono::steady_clock::time_point m_writeSent;
};
