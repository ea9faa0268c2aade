// The simulator's process-wide state, its set-up from the environment, and
// the C++ interface tests use.
#include "Context.h"

#include <algorithm>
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

constexpr int kMaxDevices = 32;

const Part& PartOf(const Unit& u)
{
    const std::string& name = u.faults.wrongChip.empty() ? u.chipName : u.faults.wrongChip;
    const Part* part = FindPart(name);
    return part ? *part : DefaultPart();
}

void FreshTarget(Unit& u)
{
    u.target = std::make_unique<Target>(PartOf(u));
    u.board = Board::Make(PartOf(u));
}

Unit FreshUnit(const std::string& chipName)
{
    Unit u;
    u.chipName = chipName;
    FreshTarget(u);
    return u;
}

// n standard programmers on bus 1, each with its own chip; serial numbers
// only when there are several, so a lone one looks as it always did.
void MakeProgrammers(Context& c, int n)
{
    c.devices.assign(n, VirtualDevice());
    if (n > 1)
        for (int i = 0; i < n; ++i)
            c.devices[i].serial = "SIM" + std::to_string(i + 1);
    c.firmware.assign(n, Firmware());
    c.units.resize(n);
    for (Unit& u : c.units)
        if (!u.target)
            u = FreshUnit(c.units.front().chipName);
    c.selected = 0;
    c.busChanged = true;
}

void Defaults(Context& c)
{
    c.units.clear();
    c.units.push_back(FreshUnit(DefaultPart().name));
    c.selected = 0;
    c.devices.assign(1, VirtualDevice());
    c.firmware.assign(1, Firmware());
    c.uart = UartBridge();
    c.oscillator = Oscillator();
    c.accel = Accelerometer();
    c.log.clear();
    c.stats = Stats();
    c.cannedReplies.clear();
    c.busChanged = true;
}

// A per-programmer list: item i is programmer i's value, the last one
// repeating for the programmers after it. Empty when the list has more
// items than there are programmers.
std::vector<std::string> PerDevice(const std::string& text, char separator, int n)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        items.push_back(item);
    if (text.empty() || text.back() == separator)
        items.push_back("");
    if (static_cast<int>(items.size()) > n)
        return {};
    while (static_cast<int>(items.size()) < n)
        items.push_back(items.back());
    return items;
}

std::string StateFileOf(const std::string& base, int device, int n)
{
    if (base.empty() || n == 1)
        return base;
    return base + "." + std::to_string(device + 1);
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
    SaveAll(c);
    if (c.statsFile.empty())
        return;
    std::string error;
    if (!ReplaceFile(c.statsFile, StatsJson(), error))
        Warn("cannot write statistics to " + c.statsFile);
}

void Configure(Context& c)
{
    Defaults(c);
    int n = 1;
    const std::string count = Env("USBASP_SIM_DEVICES");
    if (!count.empty())
    {
        if (count.size() <= 2 && count.find_first_not_of("0123456789") == std::string::npos &&
            std::stoi(count) >= 1 && std::stoi(count) <= kMaxDevices)
            n = std::stoi(count);
        else
            Warn("USBASP_SIM_DEVICES \"" + count + "\" is not a number of programmers (1.." +
                 std::to_string(kMaxDevices) + "), using 1");
    }
    MakeProgrammers(c, n);

    const std::string chip = Env("USBASP_SIM_CHIP");
    if (!chip.empty())
    {
        std::vector<std::string> names = PerDevice(chip, ',', n);
        bool known = !names.empty();
        for (std::string& name : names)
        {
            const Part* part = FindPart(name);
            known = known && part;
            if (part)
                name = part->name;
        }
        if (known)
            for (int i = 0; i < n; ++i)
                c.units[i].chipName = names[i];
        else
            Warn("unknown USBASP_SIM_CHIP \"" + chip + "\", using " + c.units[0].chipName);
    }
    const std::string faults = Env("USBASP_SIM_FAULT");
    if (!faults.empty())
    {
        const std::vector<std::string> lists = PerDevice(faults, ';', n);
        std::vector<Faults> parsed(n);
        std::string error = lists.empty() ? "more fault lists than programmers" : "";
        for (int i = 0; i < static_cast<int>(lists.size()) && error.empty(); ++i)
            ParseFaults(lists[i], parsed[i], error);
        if (error.empty())
            for (int i = 0; i < n; ++i)
                c.units[i].faults = parsed[i];
        else
            Warn("USBASP_SIM_FAULT: " + error + "; no faults injected");
    }
    const std::string timing = Env("USBASP_SIM_TIMING");
    if (!timing.empty())
    {
        const std::vector<std::string> modes = PerDevice(timing, ',', n);
        bool valid = !modes.empty();
        for (const std::string& mode : modes)
            valid = valid && (mode == "usb" || mode == "none");
        if (valid)
            for (int i = 0; i < n; ++i)
                c.units[i].sleeping = modes[i] == "usb";
        else
            Warn("unknown USBASP_SIM_TIMING \"" + timing + "\", using none");
    }
    c.oscillator = Oscillator();
    const std::string xtal = Env("USBASP_SIM_XTAL");
    if (!xtal.empty())
    {
        char* end = nullptr;
        const double hz = std::strtod(xtal.c_str(), &end);
        const std::string rest = end ? end : "";
        const bool clock = rest == ",clock";
        if ((rest.empty() || clock) && hz >= 1000 && hz <= 32e6)
            c.oscillator = Oscillator{hz, clock};
        else
            Warn("USBASP_SIM_XTAL \"" + xtal + "\" is not a frequency in Hz (1000..32000000, \",clock\" for an "
                 "oscillator module); using a 16 MHz crystal");
    }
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
    const std::string state = Env("USBASP_SIM_STATE");
    std::string base = state.empty() ? DefaultStateFile() : state;
    if (IsFolder(base))
    {
        base = DefaultStateFile();
        Warn("USBASP_SIM_STATE \"" + state + "\" is a folder, not a file; using " + base);
    }
    for (int i = 0; i < n; ++i)
    {
        Unit& u = c.units[i];
        FreshTarget(u);
        u.stateFile = StateFileOf(base, i, n);
        LoadStateFile(u);
    }
}
}

void NewBoard(Unit& u)
{
    FreshTarget(u);
    u.boardWritten = false;
    MemoryChanged(u);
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

bool UsingStateFile(const Unit& u)
{
    // Another chip on the socket is not the one the file describes.
    return !u.stateFile.empty() && u.faults.wrongChip.empty();
}

void LoadStateFile(Unit& u)
{
    if (!UsingStateFile(u))
        return;
    switch (LoadState(u.stateFile, *u.target))
    {
    case LoadResult::Damaged:
        Warn("state file " + u.stateFile + " is damaged; starting with an erased chip");
        FreshTarget(u);
        break;
    case LoadResult::OtherChip:
        FreshTarget(u);
        break;
    case LoadResult::Loaded:
    case LoadResult::Missing:
        break;
    }
    u.dirty = false;
    u.stateStamp = Stamp(u.stateFile);
    BoardReload(u);
}

void ReloadIfChangedElsewhere(Unit& u)
{
    if (UsingStateFile(u) && !u.dirty && Stamp(u.stateFile) != u.stateStamp)
        LoadStateFile(u);
}

void SaveIfDirty(Unit& u)
{
    if (!u.dirty || !UsingStateFile(u))
        return;
    std::string error;
    if (!SaveState(u.stateFile, *u.target, error))
        Warn("cannot save the chip: " + error);
    u.dirty = false;
    u.lastSave = std::chrono::steady_clock::now();
    u.stateStamp = Stamp(u.stateFile);
}

void SaveAll(Context& c)
{
    for (Unit& u : c.units)
        SaveIfDirty(u);
}

void MemoryChanged(Unit& u)
{
    u.dirty = true;
    if (std::chrono::steady_clock::now() - u.lastSave >= kSaveInterval)
        SaveIfDirty(u);
}

// --- C++ interface ---------------------------------------------------------

#define SIM_LOCK std::lock_guard<std::recursive_mutex> simLock(SimMutex()); Context& c = Ctx()
#define UNIT_LOCK SIM_LOCK; Unit& u = c.Selected()

void ConfigureFromEnvironment()
{
    SIM_LOCK;
    SaveAll(c);
    Configure(c);
}

void Reset()
{
    SIM_LOCK;
    Defaults(c);
}

bool SetChip(const std::string& partName)
{
    UNIT_LOCK;
    const Part* part = FindPart(partName);
    if (!part)
        return false;
    u.chipName = part->name;
    FreshTarget(u);
    u.dirty = UsingStateFile(u);
    return true;
}

std::string ChipName()
{
    UNIT_LOCK;
    return u.target->GetPart().name;
}

std::vector<std::string> KnownChips()
{
    return PartNames();
}

bool SetFaults(const std::string& faults)
{
    UNIT_LOCK;
    Faults parsed;
    std::string error;
    if (!ParseFaults(faults, parsed, error))
        return false;
    const bool chipChanged = parsed.wrongChip != u.faults.wrongChip;
    if (chipChanged)
        SaveIfDirty(u);
    u.faults = parsed;
    u.requestCount = 0;
    c.busChanged = true;
    if (chipChanged)
    {
        FreshTarget(u);
        LoadStateFile(u);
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

void SetProgrammers(int count)
{
    SIM_LOCK;
    SaveAll(c);
    c.units.resize(1);
    MakeProgrammers(c, std::max(1, std::min(count, kMaxDevices)));
}

bool SelectProgrammer(int index)
{
    SIM_LOCK;
    if (index < 0 || index >= static_cast<int>(c.units.size()))
        return false;
    c.selected = static_cast<size_t>(index);
    return true;
}

void SetStateFile(const std::string& path)
{
    UNIT_LOCK;
    SaveIfDirty(u);
    u.stateFile = path;
    LoadStateFile(u);
}

void FlushState()
{
    SIM_LOCK;
    SaveAll(c);
}

void SetSleeping(bool sleep)
{
    UNIT_LOCK;
    u.sleeping = sleep;
}

std::vector<uint8_t> Flash()
{
    UNIT_LOCK;
    return u.target->flash;
}

namespace
{
void Store(Unit& u, std::vector<uint8_t>& memory, uint32_t address, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size() && address + i < memory.size(); ++i)
        memory[address + i] = bytes[i];
    BoardReload(u);
    MemoryChanged(u);
}
}

void SetFlash(uint32_t address, const std::vector<uint8_t>& bytes)
{
    UNIT_LOCK;
    Store(u, u.target->flash, address, bytes);
}

std::vector<uint8_t> Eeprom()
{
    UNIT_LOCK;
    return u.target->eeprom;
}

void SetEeprom(uint32_t address, const std::vector<uint8_t>& bytes)
{
    UNIT_LOCK;
    Store(u, u.target->eeprom, address, bytes);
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
    UNIT_LOCK;
    return FuseCell(*u.target, which);
}

void SetFuse(FuseByte which, uint8_t value)
{
    UNIT_LOCK;
    FuseCell(*u.target, which) = value;
    MemoryChanged(u);
}

std::array<uint8_t, 4> Calibration()
{
    UNIT_LOCK;
    return u.target->calibration;
}

void SetCalibration(const std::array<uint8_t, 4>& bytes)
{
    UNIT_LOCK;
    u.target->calibration = bytes;
}

uint32_t Signature()
{
    UNIT_LOCK;
    const auto& s = u.target->signature;
    return s[0] | (s[1] << 8) | (s[2] << 16);
}

void SetSignature(uint32_t signature)
{
    UNIT_LOCK;
    for (int i = 0; i < 3; ++i)
        u.target->signature[i] = static_cast<uint8_t>(signature >> (8 * i));
}

void EraseChip()
{
    UNIT_LOCK;
    u.target->Erase();
    BoardReload(u);
    MemoryChanged(u);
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
