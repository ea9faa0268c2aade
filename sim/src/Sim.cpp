// The simulator's process-wide state, its set-up from the environment, and
// the C++ interface tests use.
#include "Context.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

#include "Parts.h"
#include "ReplaceFile.h"
#include "StateFile.h"

namespace usbasp_sim
{
namespace
{
constexpr auto kSaveInterval = std::chrono::milliseconds(500);

void Warn(const std::string& text)
{
    std::fprintf(stderr, "usbasp-sim: %s\n", text.c_str());
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string DefaultStateFile()
{
    std::string base = Env("XDG_STATE_HOME");
    if (base.empty())
    {
        const std::string home = Env("HOME");
        if (home.empty())
            return "";
        base = home + "/.local/state";
    }
    return base + "/vornix-avr/usbasp-sim.state";
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long long Stamp(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

const Part& PartOf(const Context& c)
{
    const std::string& name = c.faults.wrongChip.empty() ? c.chipName : c.faults.wrongChip;
    const Part* part = FindPart(name);
    return part ? *part : DefaultPart();
}

void FreshTarget(Context& c)
{
    c.target = std::make_unique<Target>(PartOf(c));
}

void Defaults(Context& c)
{
    c.chipName = DefaultPart().name;
    c.faults = Faults();
    FreshTarget(c);
    c.devices.assign(1, VirtualDevice());
    c.firmware.assign(1, Firmware());
    c.uart = UartBridge();
    c.accel = Accelerometer();
    c.stateFile.clear();
    c.dirty = false;
    c.stateStamp = 0;
    c.sleeping = false;
    c.log.clear();
    c.stats = Stats();
    c.requestCount = 0;
    c.cannedReplies.clear();
    c.busChanged = true;
}

void AppendCounters(std::ostringstream& s, const Counters& k)
{
    char us[32];
    std::snprintf(us, sizeof us, "%.1f", k.modelledUs);
    s << "\"transfers\": " << k.transfers << ", \"bytes_in\": " << k.bytesIn << ", \"bytes_out\": " << k.bytesOut
      << ", \"modelled_us\": " << us;
}

void AtExit()
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    SaveIfDirty(c);
    if (c.statsFile.empty())
        return;
    std::string error;
    if (!ReplaceFile(c.statsFile, StatsJson(), error))
        Warn("cannot write statistics to " + c.statsFile);
}

void Configure(Context& c)
{
    Defaults(c);
    const std::string chip = Env("USBASP_SIM_CHIP");
    if (!chip.empty())
    {
        if (const Part* part = FindPart(chip))
            c.chipName = part->name;
        else
            Warn("unknown USBASP_SIM_CHIP \"" + chip + "\", using " + c.chipName);
    }
    const std::string faults = Env("USBASP_SIM_FAULT");
    std::string error;
    if (!ParseFaults(faults, c.faults, error))
        Warn("USBASP_SIM_FAULT: " + error + "; no faults injected");
    const std::string timing = Env("USBASP_SIM_TIMING");
    if (timing == "usb")
        c.sleeping = true;
    else if (!timing.empty() && timing != "none")
        Warn("unknown USBASP_SIM_TIMING \"" + timing + "\", using none");
    c.statsFile = Env("USBASP_SIM_STATS");
    const std::string accel = Env("USBASP_SIM_ACCEL");
    if (!accel.empty())
    {
        int x = 0, y = 0, z = 0;
        char end = 0;
        const auto fits = [](int v) { return v >= -32768 && v <= 32767; };
        if (std::sscanf(accel.c_str(), "%d,%d,%d%c", &x, &y, &z, &end) == 3 && fits(x) && fits(y) && fits(z))
            c.accel.Fix(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z));
        else
            Warn("USBASP_SIM_ACCEL \"" + accel + "\" is not three readings X,Y,Z (-32768..32767); the board moves");
    }
    FreshTarget(c);
    const std::string state = Env("USBASP_SIM_STATE");
    c.stateFile = state.empty() ? DefaultStateFile() : state;
    if (IsFolder(c.stateFile))
    {
        c.stateFile = DefaultStateFile();
        Warn("USBASP_SIM_STATE \"" + state + "\" is a folder, not a file; using " + c.stateFile);
    }
    LoadStateFile(c);
}
}

std::recursive_mutex& SimMutex()
{
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

Context& Ctx()
{
    // Never destroyed: the state is saved by the exit handler, after which
    // static destructors of the client may still call into the library.
    static Context* c = nullptr;
    if (!c)
    {
        c = new Context;
        Configure(*c);
        std::atexit(AtExit);
    }
    return *c;
}

bool UsingStateFile(const Context& c)
{
    // Another chip on the socket is not the one the file describes.
    return !c.stateFile.empty() && c.faults.wrongChip.empty();
}

void LoadStateFile(Context& c)
{
    if (!UsingStateFile(c))
        return;
    switch (LoadState(c.stateFile, *c.target))
    {
    case LoadResult::Damaged:
        Warn("state file " + c.stateFile + " is damaged; starting with an erased chip");
        FreshTarget(c);
        break;
    case LoadResult::OtherChip:
        FreshTarget(c);
        break;
    case LoadResult::Loaded:
    case LoadResult::Missing:
        break;
    }
    c.dirty = false;
    c.stateStamp = Stamp(c.stateFile);
}

void ReloadIfChangedElsewhere(Context& c)
{
    if (UsingStateFile(c) && !c.dirty && Stamp(c.stateFile) != c.stateStamp)
        LoadStateFile(c);
}

void SaveIfDirty(Context& c)
{
    if (!c.dirty || !UsingStateFile(c))
        return;
    std::string error;
    if (!SaveState(c.stateFile, *c.target, error))
        Warn("cannot save the chip: " + error);
    c.dirty = false;
    c.lastSave = std::chrono::steady_clock::now();
    c.stateStamp = Stamp(c.stateFile);
}

void MemoryChanged(Context& c)
{
    c.dirty = true;
    if (std::chrono::steady_clock::now() - c.lastSave >= kSaveInterval)
        SaveIfDirty(c);
}

// --- C++ interface ---------------------------------------------------------

#define SIM_LOCK std::lock_guard<std::recursive_mutex> simLock(SimMutex()); Context& c = Ctx()

void ConfigureFromEnvironment()
{
    SIM_LOCK;
    SaveIfDirty(c);
    Configure(c);
}

void Reset()
{
    SIM_LOCK;
    Defaults(c);
}

bool SetChip(const std::string& partName)
{
    SIM_LOCK;
    const Part* part = FindPart(partName);
    if (!part)
        return false;
    c.chipName = part->name;
    FreshTarget(c);
    c.dirty = UsingStateFile(c);
    return true;
}

std::string ChipName()
{
    SIM_LOCK;
    return c.target->GetPart().name;
}

std::vector<std::string> KnownChips()
{
    return PartNames();
}

bool SetFaults(const std::string& faults)
{
    SIM_LOCK;
    Faults parsed;
    std::string error;
    if (!ParseFaults(faults, parsed, error))
        return false;
    const bool chipChanged = parsed.wrongChip != c.faults.wrongChip;
    if (chipChanged)
        SaveIfDirty(c);
    c.faults = parsed;
    c.requestCount = 0;
    c.busChanged = true;
    if (chipChanged)
    {
        FreshTarget(c);
        LoadStateFile(c);
    }
    return true;
}

void SetDevices(const std::vector<VirtualDevice>& devices)
{
    SIM_LOCK;
    c.devices = devices;
    c.firmware.assign(devices.size(), Firmware());
    c.busChanged = true;
}

void SetStateFile(const std::string& path)
{
    SIM_LOCK;
    SaveIfDirty(c);
    c.stateFile = path;
    LoadStateFile(c);
}

void FlushState()
{
    SIM_LOCK;
    SaveIfDirty(c);
}

void SetSleeping(bool sleep)
{
    SIM_LOCK;
    c.sleeping = sleep;
}

std::vector<uint8_t> Flash()
{
    SIM_LOCK;
    return c.target->flash;
}

namespace
{
void Store(Context& c, std::vector<uint8_t>& memory, uint32_t address, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size() && address + i < memory.size(); ++i)
        memory[address + i] = bytes[i];
    MemoryChanged(c);
}
}

void SetFlash(uint32_t address, const std::vector<uint8_t>& bytes)
{
    SIM_LOCK;
    Store(c, c.target->flash, address, bytes);
}

std::vector<uint8_t> Eeprom()
{
    SIM_LOCK;
    return c.target->eeprom;
}

void SetEeprom(uint32_t address, const std::vector<uint8_t>& bytes)
{
    SIM_LOCK;
    Store(c, c.target->eeprom, address, bytes);
}

namespace
{
// The raw byte behind one of the fuse names.
uint8_t& FuseCell(Target& target, FuseByte which)
{
    return which == FuseByte::Lock ? target.lock : target.fuses[static_cast<int>(which)];
}
}

uint8_t Fuse(FuseByte which)
{
    SIM_LOCK;
    return FuseCell(*c.target, which);
}

void SetFuse(FuseByte which, uint8_t value)
{
    SIM_LOCK;
    FuseCell(*c.target, which) = value;
    MemoryChanged(c);
}

std::array<uint8_t, 4> Calibration()
{
    SIM_LOCK;
    return c.target->calibration;
}

void SetCalibration(const std::array<uint8_t, 4>& bytes)
{
    SIM_LOCK;
    c.target->calibration = bytes;
}

uint32_t Signature()
{
    SIM_LOCK;
    const auto& s = c.target->signature;
    return s[0] | (s[1] << 8) | (s[2] << 16);
}

void SetSignature(uint32_t signature)
{
    SIM_LOCK;
    for (int i = 0; i < 3; ++i)
        c.target->signature[i] = static_cast<uint8_t>(signature >> (8 * i));
}

void EraseChip()
{
    SIM_LOCK;
    c.target->Erase();
    MemoryChanged(c);
}

std::vector<Request> RequestLog()
{
    SIM_LOCK;
    return c.log;
}

void ClearRequestLog()
{
    SIM_LOCK;
    c.log.clear();
}

void SetCannedReply(int request, const std::vector<uint8_t>& answer)
{
    SIM_LOCK;
    c.cannedReplies[request] = answer;
}

void ClearCannedReplies()
{
    SIM_LOCK;
    c.cannedReplies.clear();
}

Stats GetStats()
{
    SIM_LOCK;
    return c.stats;
}

void ClearStats()
{
    SIM_LOCK;
    c.stats = Stats();
}

std::string StatsJson()
{
    SIM_LOCK;
    std::ostringstream s;
    s << "{";
    AppendCounters(s, c.stats.total);
    s << ", \"requests\": {";
    bool first = true;
    for (const auto& [request, counters] : c.stats.requests)
    {
        s << (first ? "" : ", ") << "\"" << request << "\": {";
        AppendCounters(s, counters);
        s << "}";
        first = false;
    }
    s << "}}\n";
    return s.str();
}

void SetUartPeer(UartPeer peer)
{
    SIM_LOCK;
    c.uart.SetPeer(std::move(peer));
}

void SetUartGreeting(const std::string& greeting)
{
    SIM_LOCK;
    c.uart.SetGreeting(greeting);
}

void UartInject(const std::string& bytes)
{
    SIM_LOCK;
    c.uart.FromTarget(bytes);
}

std::string UartReceived()
{
    SIM_LOCK;
    return c.uart.Received();
}

bool UartRunning()
{
    SIM_LOCK;
    return c.uart.Running();
}

void SetAccel(int16_t x, int16_t y, int16_t z)
{
    SIM_LOCK;
    c.accel.Fix(x, y, z);
}

void ClearAccel()
{
    SIM_LOCK;
    c.accel.Release();
}

std::array<int16_t, 3> CurrentAccel()
{
    SIM_LOCK;
    return c.accel.Reading();
}

int OpenHandles()
{
    SIM_LOCK;
    return c.openHandles;
}

}
