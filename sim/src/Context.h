#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <usb.h>

#include "Board.h"
#include "Extensions.h"
#include "Faults.h"
#include "Firmware.h"
#include "Target.h"
#include "usbasp_sim/Sim.h"

namespace usbasp_sim
{

// The libusb view of the bus: the structures handed to the client. Old views
// stay alive when the bus changes, since clients may still hold pointers.
struct BusView
{
    std::vector<std::unique_ptr<usb_bus>> buses;
    std::vector<std::unique_ptr<struct usb_device>> devices;
    usb_config_descriptor config{};
    usb_interface interface{};
    usb_interface_descriptor altsetting{};
};

// One programmer's chip and what belongs to it: faults, state file, timing.
struct Unit
{
    std::string chipName = "ATmega328P";   // the chip the user chose
    std::unique_ptr<Target> target;
    std::unique_ptr<Board> board;
    Faults faults;

    std::string stateFile;
    bool dirty = false;
    std::chrono::steady_clock::time_point lastSave;
    long long stateStamp = 0;               // modification time we last saw

    bool sleeping = false;
    // The chip's clock in microseconds: the modelled time of every transfer
    // plus the real time that passed between transfers (a host that waits
    // lets the chip finish its work).
    double chipClockUs = 0;
    std::chrono::steady_clock::time_point lastTransferEnd;
    bool clockRunning = false;
    // How long the firmware still works on a request whose host stopped
    // waiting (at the last transfer's end): the next request waits for it.
    double firmwareBusyUs = 0;
    long requestCount = 0;                  // since the faults were set

    // Board swaps (fault swap-boards): the board was written since it was
    // put on, and how many more programming enables find the socket empty.
    bool boardWritten = false;
    int emptyPolls = 0;
};

// Everything the simulator knows, one per process.
struct Context
{
    // Device i is wired to unit i; devices past the last unit share unit 0.
    std::vector<Unit> units;
    size_t selected = 0;                    // the unit the C++ interface addresses
    std::vector<VirtualDevice> devices;
    std::vector<Firmware> firmware;         // one per device
    UartBridge uart;
    Oscillator oscillator;                  // what the boards have beside the chip
    SerialAdapter* serial = nullptr;        // on the selected board's UART
    Accelerometer accel;

    std::string statsFile;
    std::vector<Request> log;
    Stats stats;
    std::map<int, std::vector<uint8_t>> cannedReplies;

    int openHandles = 0;
    bool busChanged = true;
    std::vector<std::unique_ptr<BusView>> views;
    std::string lastError = "no error";

    Unit& Selected() { return units[selected]; }
    Unit& UnitOf(size_t device) { return units[device < units.size() ? device : 0]; }
};

std::recursive_mutex& SimMutex();
// The process's simulator, set up from the environment on first use.
Context& Ctx();

// The part the target is, after faults.
bool UsingStateFile(const Unit& u);
void LoadStateFile(Unit& u);
void ReloadIfChangedElsewhere(Unit& u);
void MemoryChanged(Unit& u);
void SaveIfDirty(Unit& u);
void SaveAll(Context& c);
// Runs the unit's board up to now, wired to the bridge; copies what its
// firmware wrote into the chip's memories.
void StepBoard(Context& c, Unit& u, double extraSeconds = 0);
// The unit's memories changed from outside the core.
void BoardReload(Unit& u);
// The operator puts a new board on the socket: an erased chip of the same part.
void NewBoard(Unit& u);

}
