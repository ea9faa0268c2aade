// Side by side on the same virtual USBasp: our console front end, avrdude at
// -B 0.5 (1.5 MHz, the clock ours settles on) and avrdude at its defaults,
// and vornix-avrdude taking avrdude's line (its row gives its wall and USB
// times over those of vornix-avr-cli), doing the same jobs, with the USB time of the timing model slept
// (USBASP_SIM_TIMING=usb). For each job and tool: transfers, modelled USB
// time, wall time, CPU time of the process (the virtual device runs inside
// it too); for ours the ratios of wall times to each avrdude row, and the
// job's floor with our wall and USB times over it.
//
//   isp_bench              the table at the hardware's pace (a few minutes)
//   isp_bench --quick      modelled time only, nothing slept (ratios of
//                          modelled times)
//   isp_bench --runs N     each figure the median of N runs, tools interleaved
//
// A second table runs our jobs on a chip clocked at 1 MHz
// (USBASP_SIM_FAULT=target-clock=1000000) with the clock left on Automatic;
// its USB time is modelled, not slept.
//
// The floor of a job comes from what must happen, not from any tool's
// request pattern: the modelled time (per transfer, per 8-byte packet, the
// ISP bytes at the clock used, the firmware's own page waits) of the fewest
// requests the firmware allows for the bytes that must move, plus the chip's
// own write times and nothing else. Those requests: one session (clock,
// connect, enable, the three signature bytes, disconnect); the chip erase and
// its erase time; flash in write requests of 4096 bytes (the most one control
// transfer carries on Linux), whole pages each; reads of 254 bytes (the most
// one read request answers: the firmware's USB driver takes a length of 255
// for "no message" and never answers it), the EEPROM read that finds the
// bytes to change included; a long address only where 64 KiB do not reach;
// changed EEPROM bytes through the chip's page instructions, one load per
// byte and one page write per page, each page followed by what is left of
// the chip's EEPROM write time when the page write's own transfer ends; the
// read back of what was written (an EEPROM the job leaves unchanged is
// verified by the read that found nothing to change).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <usb.h>
#include <usbasp_sim/Sim.h>

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kReadBlock = 254;
constexpr uint32_t kWriteBlock = 4096;
constexpr uint32_t kSegment = 0x10000;

const char* const kClockNames[] = {"", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz", "32 kHz",
                                   "93.75 kHz", "187.5 kHz", "375 kHz", "750 kHz", "1.5 MHz"};

Bytes Random(size_t n, unsigned seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteIntelHex(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path);
    auto record = [&out](int type, unsigned offset, const uint8_t* data, size_t n) {
        unsigned sum = static_cast<unsigned>(n) + (offset >> 8) + (offset & 0xFF) + type;
        char text[64];
        std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(n), offset, type);
        out << text;
        for (size_t i = 0; i < n; ++i)
        {
            std::snprintf(text, sizeof text, "%02X", data[i]);
            out << text;
            sum += data[i];
        }
        std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out << text;
    };
    for (size_t at = 0; at < bytes.size(); at += 16)
    {
        if (at % kSegment == 0)
        {
            const uint8_t upper[2] = {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)};
            record(4, 0, upper, 2);
        }
        record(0, at & 0xFFFF, bytes.data() + at, std::min<size_t>(16, bytes.size() - at));
    }
    record(1, 0, nullptr, 0);
}

// A figure of the statistics file: "transfers": 12 or "modelled_us": 3.5.
double JsonNumber(const std::string& json, const std::string& key)
{
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

struct Figures
{
    bool ok = false;
    int clock = 0; // our run's ISP clock option, 0 when not reported
    double transfers = 0;
    double modelledS = 0;
    double wallS = 0;
    double cpuS = 0;
};

double ChildCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class FloorSession;

struct Job
{
    const char* name;
    const char* chip;
    const char* part; // avrdude's name
    std::string ours;     // arguments of vornix-avr-cli after --chip
    std::string avrdude;  // arguments after -c usbasp -p PART
    Bytes flash;          // the chip's flash before the job (empty: erased)
    Bytes eeprom;         // the chip's EEPROM before the job (empty: erased)
    // The floor's requests after the session has begun.
    std::function<void(FloorSession&)> floor;
};

enum class Tool
{
    Ours,
    AvrdudeFast, // -B 0.5
    Avrdude,     // its defaults
    OursAvrdude, // vornix-avrdude with avrdude's arguments
};

class Bench
{
public:
    explicit Bench(std::string dir) : m_dir(std::move(dir)) {}

    Figures RunTool(const Job& job, Tool tool, const std::string& faults, bool sleep)
    {
        const bool ours = tool == Tool::Ours;
        const std::string state = m_dir + "/chip.state";
        PrepareState(job, state);
        const std::string stats = m_dir + "/stats.json";
        const std::string log = m_dir + "/run.log";
        std::remove(stats.c_str());
        std::string command = std::string("cd ") + VORNIX_DATA_DIR + " && env HOME=" + m_dir +
                              " LD_PRELOAD=" + USBASP_SIM_LIBRARY + " USBASP_SIM_CHIP=" + job.chip +
                              " USBASP_SIM_STATE=" + state + " USBASP_SIM_STATS=" + stats +
                              " USBASP_SIM_TIMING=" + (sleep ? "usb" : "none") +
                              " USBASP_SIM_FAULT=" + faults + " ";
        if (ours)
            command += std::string(CLI_PROGRAM) + " --chip " + job.chip + " " + job.ours;
        else if (tool == Tool::OursAvrdude)
            command += std::string(AVRDUDE_PROGRAM) + " -c usbasp -p " + job.part + " " + job.avrdude;
        else
            command += std::string("avrdude -c usbasp -p ") + job.part + (tool == Tool::AvrdudeFast ? " -B 0.5 " : " ") +
                       job.avrdude;
        command = "(" + command + ") >" + log + " 2>&1";

        Figures f;
        const double cpu0 = ChildCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        f.ok = std::system(command.c_str()) == 0;
        f.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        f.cpuS = ChildCpuSeconds() - cpu0;
        const std::string json = ReadFile(stats);
        f.transfers = JsonNumber(json, "transfers");
        f.modelledS = JsonNumber(json, "modelled_us") / 1e6;
        const std::string output = ReadFile(log);
        for (int o = 12; o >= 1 && ours; --o)
            if (output.find(std::string("ISP clock: ") + kClockNames[o] + "\n") != std::string::npos)
                f.clock = o;
        if (!f.ok)
            std::fprintf(stderr, "%s (%s) failed:\n%s\n", job.name,
                         ours ? "ours" : tool == Tool::OursAvrdude ? "vornix-avrdude" : "avrdude", output.c_str());
        return f;
    }

    double FloorSeconds(const Job& job, int clock);

    const std::string& Dir() const { return m_dir; }

private:
    void PrepareState(const Job& job, const std::string& path)
    {
        std::remove(path.c_str());
        usbasp_sim::Reset();
        usbasp_sim::SetChip(job.chip);
        usbasp_sim::SetStateFile(path);
        if (!job.flash.empty())
            usbasp_sim::SetFlash(0, job.flash);
        if (!job.eeprom.empty())
            usbasp_sim::SetEeprom(0, job.eeprom);
        usbasp_sim::FlushState();
        usbasp_sim::Reset();
    }

    std::string m_dir;
};

// The floor's requests, sent to the in-process virtual USBasp, and the chip's
// write times, which no request can hide.
class FloorSession
{
public:
    FloorSession(int clock, uint32_t flashSize) : m_longAddresses(flashSize > kSegment)
    {
        usb_init();
        usb_find_busses();
        usb_find_devices();
        for (usb_bus* bus = usb_get_busses(); bus && !m_handle; bus = bus->next)
            for (struct usb_device* dev = bus->devices; dev && !m_handle; dev = dev->next)
                m_handle = usb_open(dev);
        In(10, clock, 0, 1);
        In(1, 0, 0, 0);
        In(5, 0, 0, 1);
        for (int i = 0; i < 3; ++i)
            In(3, 0x30, 0xFF00 | i, 4);
    }
    ~FloorSession()
    {
        In(2, 0, 0, 0);
        usb_close(m_handle);
    }

    double ChipWaitS() const { return m_chipWaitUs / 1e6; }

    void Erase(double eraseUs)
    {
        In(3, 0x80AC, 0, 4);
        Wait(eraseUs);
    }

    void WritePages(const Bytes& image, uint32_t page)
    {
        Address(0);
        for (uint32_t a = 0; a < image.size();)
        {
            const uint32_t n = std::min<uint32_t>(kWriteBlock / page * page, image.size() - a);
            Bytes data(image.begin() + a, image.begin() + a + n);
            usb_control_msg(m_handle, 0x40, 6, a & 0xFFFF, (page & 0xFF) | ((1 | (page & 0xF00) >> 4) << 8),
                            reinterpret_cast<char*>(data.data()), static_cast<int>(n), 60000);
            a += n;
        }
    }

    void Read(int request, uint32_t size)
    {
        Address(0);
        for (uint32_t a = 0; a < size;)
        {
            const uint32_t n = std::min(kReadBlock, size - a);
            In(request, a & 0xFFFF, 0, static_cast<int>(n));
            a += n;
        }
    }

    // The bytes of `image` that differ from `chip`, page by page.
    void WriteEepromChanges(const Bytes& image, const Bytes& chip, uint32_t page, double writeUs)
    {
        for (uint32_t p = 0; p < image.size(); p += page)
        {
            bool loaded = false;
            for (uint32_t a = p; a < p + page; ++a)
            {
                if (image[a] == chip[a])
                    continue;
                In(3, 0xC1, (a % page) | image[a] << 8, 4);
                loaded = true;
            }
            if (!loaded)
                continue;
            const double before = usbasp_sim::GetStats().total.modelledUs;
            In(3, 0xC2 | (p & 0xFF00), p & 0xFF, 4);
            Wait(std::max(0.0, writeUs - (usbasp_sim::GetStats().total.modelledUs - before)));
        }
    }

private:
    void In(int request, int value, int index, int length)
    {
        uint8_t buffer[256];
        usb_control_msg(m_handle, 0xC0, request, value, index, reinterpret_cast<char*>(buffer), length, 5000);
    }

    // Beyond 64 KiB the address is sent once; the firmware carries it on.
    void Address(uint32_t a)
    {
        if (m_longAddresses)
            In(9, a & 0xFFFF, a >> 16, 0);
    }

    // The chip's write time: counted, and slept so that the virtual chip's
    // clock passes it too and the next request finds the chip ready.
    void Wait(double us)
    {
        m_chipWaitUs += us;
        usleep(static_cast<useconds_t>(us));
    }

    usb_dev_handle* m_handle = nullptr;
    bool m_longAddresses;
    double m_chipWaitUs = 0;
};

double Bench::FloorSeconds(const Job& job, int clock)
{
    usbasp_sim::Reset();
    usbasp_sim::SetChip(job.chip);
    if (!job.eeprom.empty())
        usbasp_sim::SetEeprom(0, job.eeprom);
    double waits = 0;
    {
        FloorSession session(clock, static_cast<uint32_t>(usbasp_sim::Flash().size()));
        job.floor(session);
        waits = session.ChipWaitS();
    }
    const double usb = usbasp_sim::GetStats().total.modelledUs / 1e6;
    usbasp_sim::Reset();
    return usb + waits;
}

std::vector<Job> Jobs()
{
    const Bytes flash32 = Random(32768, 1);
    const Bytes flash4 = Random(4096, 2);
    const Bytes flash256 = Random(262144, 3);
    const Bytes eeprom = Random(1024, 4);
    const Bytes blankEeprom(1024, 0xFF);
    // Erase time, EEPROM page and write time of the ATmega328P and the
    // ATmega2560 (chips.xml).
    constexpr double kEraseUs = 9000;
    auto writeAndVerify = [](Bytes image, uint32_t page) {
        return [image, page](FloorSession& s) {
            s.Erase(kEraseUs);
            s.WritePages(image, page);
            s.Read(4, static_cast<uint32_t>(image.size()));
        };
    };
    // What was written is read back; nothing written, the first read is
    // the verification.
    auto eepromWrite = [](Bytes image, Bytes chip) {
        return [image, chip](FloorSession& s) {
            s.Read(7, static_cast<uint32_t>(chip.size()));
            s.WriteEepromChanges(image, chip, 4, 3600);
            if (image != chip)
                s.Read(7, static_cast<uint32_t>(image.size()));
        };
    };
    return {
        {"ATmega328P write+verify 4 KiB", "ATmega328P", "m328p", "write flash flash4k.hex",
         "-U flash:w:flash4k.hex:i", {}, {}, writeAndVerify(flash4, 128)},
        {"ATmega328P write+verify 32 KiB", "ATmega328P", "m328p", "write flash flash32k.hex",
         "-U flash:w:flash32k.hex:i", {}, {}, writeAndVerify(flash32, 128)},
        {"ATmega328P read 32 KiB", "ATmega328P", "m328p", "read flash back.hex", "-U flash:r:back.hex:i", flash32,
         {}, [](FloorSession& s) { s.Read(4, 32768); }},
        {"ATmega328P EEPROM 1 KiB, new content", "ATmega328P", "m328p", "write eeprom eeprom.eep",
         "-U eeprom:w:eeprom.eep:i", {}, {}, eepromWrite(eeprom, blankEeprom)},
        {"ATmega328P EEPROM 1 KiB, unchanged", "ATmega328P", "m328p", "write eeprom eeprom.eep",
         "-U eeprom:w:eeprom.eep:i", {}, eeprom, eepromWrite(eeprom, eeprom)},
        {"ATmega2560 write+verify 256 KiB", "ATmega2560", "m2560", "write flash flash256k.hex",
         "-U flash:w:flash256k.hex:i", {}, {}, writeAndVerify(flash256, 256)},
    };
}

void WriteInputs(const std::string& dir)
{
    // The same images the jobs hold, as the files both tools load.
    WriteIntelHex(dir + "/flash4k.hex", Random(4096, 2));
    WriteIntelHex(dir + "/flash32k.hex", Random(32768, 1));
    WriteIntelHex(dir + "/flash256k.hex", Random(262144, 3));
    WriteIntelHex(dir + "/eeprom.eep", Random(1024, 4));
}
}

namespace
{
// The median of each figure over the runs.
Figures Median(const std::vector<Figures>& runs)
{
    Figures m = runs.front();
    auto median = [&runs](double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(f.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (double Figures::*field : {&Figures::transfers, &Figures::modelledS, &Figures::wallS, &Figures::cpuS})
        m.*field = median(field);
    for (const Figures& f : runs)
        m.ok = m.ok && f.ok;
    return m;
}

void AbsoluteFiles(std::string& args, const std::string& dir)
{
    for (const char* file : {"flash4k.hex", "flash32k.hex", "flash256k.hex", "eeprom.eep", "back.hex"})
    {
        const size_t at = args.find(file);
        if (at != std::string::npos)
            args.insert(at, dir + "/");
    }
}
}

int main(int argc, char** argv)
{
    bool sleep = true;
    int runs = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            sleep = false;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char pattern[] = "/tmp/isp-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    Bench bench(pattern);
    WriteInputs(bench.Dir());

    std::printf("USB time %s; medians of %d run(s). CPU is the tool's process, the virtual USBasp included.\n",
                sleep ? "slept as modelled (USBASP_SIM_TIMING=usb)" : "modelled only (--quick), ratios of USB times",
                runs);
    std::printf("%-36s %-8s %-9s %9s %8s %8s %7s %7s %7s %8s %8s %8s\n", "job", "tool", "clock", "transfers",
                "USB s", "wall s", "CPU s", "/-B0.5", "/dflt", "floor s", "wall/flr", "USB/flr");
    for (Job job : Jobs())
    {
        // File arguments are made absolute: the tools run in the data folder.
        AbsoluteFiles(job.ours, bench.Dir());
        AbsoluteFiles(job.avrdude, bench.Dir());
        std::vector<Figures> results[4];
        for (int r = 0; r < runs; ++r)
            for (Tool tool : {Tool::Ours, Tool::AvrdudeFast, Tool::Avrdude, Tool::OursAvrdude})
                results[static_cast<int>(tool)].push_back(bench.RunTool(job, tool, "", sleep));
        const Figures ours = Median(results[0]);
        const Figures fast = Median(results[1]);
        const Figures slow = Median(results[2]);
        const double floor = ours.clock ? bench.FloorSeconds(job, ours.clock) : 0;
        // Nothing slept, the wall times say nothing of the USB.
        auto time = [sleep](const Figures& f) { return sleep ? f.wallS : f.modelledS; };
        auto row = [&](const char* tool, const char* clock, const Figures& f, bool isOurs) {
            std::printf("%-36s %-8s %-9s %9.0f %8.2f %8.2f %7.3f ", isOurs ? job.name : "", tool, clock, f.transfers,
                        f.modelledS, f.wallS, f.cpuS);
            if (isOurs)
                std::printf("%7.2f %7.2f %8.2f %8.2f %8.2f", time(fast) > 0 ? time(f) / time(fast) : 0.0,
                            time(slow) > 0 ? time(f) / time(slow) : 0.0, floor, floor > 0 ? f.wallS / floor : 0.0,
                            floor > 0 ? f.modelledS / floor : 0.0);
            std::printf("%s\n", f.ok ? "" : "  FAILED");
        };
        row("ours", kClockNames[ours.clock], ours, true);
        row("avrdude", "-B 0.5", fast, false);
        row("avrdude", "default", slow, false);
        const Figures dude = Median(results[3]);
        std::printf("%-36s %-8s %-9s %9.0f %8.2f %8.2f %7.3f   wall/ours %.3f  USB/ours %.3f%s\n", "", "vx-dude", "auto",
                    dude.transfers, dude.modelledS, dude.wallS, dude.cpuS, ours.wallS > 0 ? dude.wallS / ours.wallS : 0.0,
                    ours.modelledS > 0 ? dude.modelledS / ours.modelledS : 0.0, dude.ok ? "" : "  FAILED");
    }

    std::printf("\nA chip clocked at 1 MHz (target-clock=1000000), Automatic; USB time modelled, not slept\n");
    std::printf("%-36s %-9s %9s %9s %9s\n", "job", "clock", "transfers", "USB s", "result");
    for (Job job : Jobs())
    {
        AbsoluteFiles(job.ours, bench.Dir());
        const Figures f = bench.RunTool(job, Tool::Ours, "target-clock=1000000", false);
        std::printf("%-36s %-9s %9.0f %9.2f %9s\n", job.name, kClockNames[f.clock], f.transfers, f.modelledS,
                    f.ok ? "ok" : "FAILED");
    }
    std::error_code ignored;
    std::filesystem::remove_all(bench.Dir(), ignored);
    return 0;
}
