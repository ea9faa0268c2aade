#pragma once

// Test interface of the virtual USBasp: a software USB bus with USBasp
// programmers on it, each wired to a software AVR chip. The same library offers
// the libusb 0.1 API (usb.h), so a program linked against it (or started with
// libusbasp-sim.so in LD_PRELOAD) talks to this bus instead of real hardware.
//
// Without a call to Reset() the bus is set up from the environment on first
// use (USBASP_SIM_DEVICES, USBASP_SIM_CHIP, USBASP_SIM_STATE, USBASP_SIM_TIMING, USBASP_SIM_FAULT,
// USBASP_SIM_STATS). Reset() ignores the environment.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace usbasp_sim
{

// Fresh bus: one standard USBasp, an erased ATmega328P with factory fuses,
// no faults, no state file, no sleeping, request log and counters cleared,
// UART peer back to its default echo, accelerometer back to its motion.
void Reset();

// Sets the bus up again from the environment, as on first use.
void ConfigureFromEnvironment();

// Replaces the chip by an erased part of that name (e.g. "ATmega2560").
// False, and nothing changed, for a part the simulator does not know.
bool SetChip(const std::string& partName);
std::string ChipName();
std::vector<std::string> KnownChips();

// Fault list with the syntax of USBASP_SIM_FAULT ("no-target,enable-fails=3").
// Replaces the faults set before; "" clears them. False (and no change) when
// the text is malformed. unplug-after counts from this call.
bool SetFaults(const std::string& faults);

// One programmer on the bus. The default is the standard USBasp.
struct VirtualDevice
{
    uint16_t vendor = 0x16C0;
    uint16_t product = 0x05DC;
    std::string manufacturer = "www.fischl.de";
    std::string productString = "USBasp";
    std::string serial;     // "" = no serial number string (iSerialNumber 0)
    int bus = 1;            // bus number; buses are listed in ascending order
    bool openFails = false; // usb_open on this device returns no handle
};

// Replaces the devices of the bus, in bus and device order. Device i is wired
// to programmer i's chip (see SetProgrammers); devices past those share the
// first chip. The request log tells which device was addressed.
void SetDevices(const std::vector<VirtualDevice>& devices);

// Puts `count` standard USBasps (1..32) on bus 1, each with its own chip,
// faults, state file and timing; with more than one they have the serial
// numbers "SIM1", "SIM2", ... The first keeps its chip and state file, the
// others get an erased chip of the same part and no state file. Selects the
// first.
void SetProgrammers(int count);
// Chooses the programmer (index in the device list) whose chip, faults,
// state file and timing the calls of this interface address; 0 after Reset()
// and SetProgrammers(). False, and no change, for an index out of range.
bool SelectProgrammer(int index);

// Keeps the chip in this file between processes ("" = no file). The file is
// read now (a missing file leaves the chip as it is, a damaged one gives a
// fresh chip and a warning on stderr) and written atomically after changes.
void SetStateFile(const std::string& path);
// Writes the state file now when the chip changed since it was last written.
void FlushState();

// Sleep the modelled USB time on each transfer (USBASP_SIM_TIMING=usb).
void SetSleeping(bool sleep);

// The chip's memories (chip-side view, independent of the programmer state).
enum class FuseByte { Low, High, Extended, Lock };
std::vector<uint8_t> Flash();
void SetFlash(uint32_t address, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Eeprom();
void SetEeprom(uint32_t address, const std::vector<uint8_t>& bytes);
// Raw register value; bits the part lacks read as 1 through the programmer.
uint8_t Fuse(FuseByte which);
void SetFuse(FuseByte which, uint8_t value);
std::array<uint8_t, 4> Calibration();  // bytes the part lacks are 0xFF
void SetCalibration(const std::array<uint8_t, 4>& bytes);
uint32_t Signature();                   // byte 0 in bits 0..7
void SetSignature(uint32_t signature);
// Erases the chip as the chip-erase instruction does.
void EraseChip();

// One control request as the device saw it.
struct Request
{
    int device = 0;        // index in the device list
    int requestType = 0;
    int request = 0;
    int value = 0;
    int index = 0;
    int length = 0;        // wLength
    int timeout = 0;
    int result = 0;        // what usb_control_msg returned
    std::vector<uint8_t> data; // bytes sent (out) or answered (in)
    double modelledUs = 0;
    std::thread::id thread;    // the host's thread that made the request
};
// The transfers since Reset() or ClearRequestLog(); past 16384 of them the
// older half is dropped, so a long session keeps its memory.
std::vector<Request> RequestLog();
void ClearRequestLog();

// Every following vendor request with this number answers these bytes
// (device-to-host) instead of what the firmware would, until cleared.
void SetCannedReply(int request, const std::vector<uint8_t>& answer);
void ClearCannedReplies();

// Figures of the transfers since Reset() (or process start).
struct Counters
{
    uint64_t transfers = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    double modelledUs = 0;
};
struct Stats
{
    Counters total;
    std::map<int, Counters> requests; // by request number
};
Stats GetStats();
void ClearStats();
// The statistics as written to USBASP_SIM_STATS.
std::string StatsJson();

// UART bridge peer on the target side. The handler gets the bytes the
// programmer sent to the target and returns the target's answer. The default
// echoes; the greeting is sent when the bridge starts.
using UartPeer = std::function<std::string(const std::string& received)>;
void SetUartPeer(UartPeer peer);
void SetUartGreeting(const std::string& greeting);
// The target sends these bytes now (they wait in the programmer's buffer).
void UartInject(const std::string& bytes);
// Everything the target has received since Reset().
std::string UartReceived();
bool UartRunning();

// MPU6050 readings (raw 16-bit accelerometer values; requests answer their
// high bytes). By default they move like a board being tilted; a fixed
// reading overrides that until ClearAccel().
void SetAccel(int16_t x, int16_t y, int16_t z);
void ClearAccel();
std::array<int16_t, 3> CurrentAccel();

// The running board of the selected programmer: runs its core for this much
// simulated time at once, as fast as the host allows (requests otherwise run
// it lazily, no faster than real time). Its clock in Hz, 0 while it runs
// nothing (held in reset, blank flash, a clock the board lacks, no core).
void RunBoard(double seconds);
double BoardClockHz();

// A USB-serial adapter on the selected board's UART pins, beside the
// programmer's bridge (usbasp-sim-board's pseudo-terminal): it hears the
// firmware's bytes as a receiver at its baud hears them, and sends at it.
class SerialAdapter
{
public:
    virtual ~SerialAdapter() = default;
    virtual double Baud() const = 0;
    virtual void FromTarget(const std::string& bytes) = 0;
};
void AttachSerial(SerialAdapter* adapter); // null: none
void SerialToTarget(const std::string& bytes);
// An external reset of the board (an Arduino's auto-reset).
void RestartBoard();
// Runs the board up to now, as a request would.
void ServeBoard();

// Number of handles open now.
int OpenHandles();

} // namespace usbasp_sim
