// Programming tasks over the virtual USBasp with its USB timing model: how
// many transfers a task needs, how long the USB would take, how long the run
// took, and how much of that was the program's own CPU time.
//
//   engine_bench            sleeps the modelled USB time (realistic wall time)
//   engine_bench --no-sleep counts the modelled time without waiting for it
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wx/init.h>

#include <usbasp_sim/Sim.h>

#include "chips/AVRChip.h"
#include "chips/ChipDatabase.h"
#include "programmer/DUZAvid.h"
#include "settings/Settings.h"
#include "tasks/TaskEngine.h"

namespace
{
// A host that shows nothing but waits as the progress window does.
class BenchHost : public TaskHost
{
public:
    std::string lastError;
    void AddLine(LogKind kind, const wxString& text) override
    {
        if (kind == LogKind::Error)
            lastError = text.utf8_string();
    }
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
};

struct Scenario
{
    const char* name;
    const char* chip;
    uint32_t tasks;
    uint32_t programBytes; // bytes of program in the flash image
    uint32_t eepromBytes = 0; // bytes of data in the EEPROM image
    bool eepromOnChip = false; // the chip holds that data already
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Run(const Scenario& s, const CAVRChip& chip, bool sleep)
{
    usbasp_sim::Reset();
    usbasp_sim::SetChip(s.chip);
    usbasp_sim::SetSleeping(sleep);

    // Program bytes that look like code: no blank runs inside.
    std::vector<uint8_t> flash(FLASH_IMAGE_SIZE, 0xFF);
    for (uint32_t i = 0; i < s.programBytes; ++i)
        flash[i] = static_cast<uint8_t>((i * 37 + (i >> 7)) % 255);
    if (s.tasks & TASK_READ_FLASH)
        usbasp_sim::SetFlash(0, std::vector<uint8_t>(flash.begin(), flash.begin() + chip.m_nFlashSize));
    std::vector<uint8_t> eeprom(EEPROM_IMAGE_SIZE, 0xFF);
    for (uint32_t i = 0; i < s.eepromBytes; ++i)
        eeprom[i] = static_cast<uint8_t>(i * 11 % 255);
    if (s.eepromOnChip)
        usbasp_sim::SetEeprom(0, std::vector<uint8_t>(eeprom.begin(), eeprom.begin() + chip.m_nEEPROMSize));

    Settings settings;
    DUZAvid prog;
    TaskRequest request;
    request.m_pProg = &prog;
    request.m_pChip = &chip;
    request.m_pFlash = flash.data();
    request.m_pEEPROM = eeprom.data();
    request.m_nTasks = s.tasks;
    BenchHost host;
    TaskEngine engine(request, host, settings);

    usbasp_sim::ClearStats();
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const bool ok = engine.Run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    const usbasp_sim::Stats stats = usbasp_sim::GetStats();

    const double usb = stats.total.modelledUs / 1e6;
    std::printf("%-38s %9llu %9.2f %8.2f %8.3f %8.2f%% %8.2f%%  %s\n", s.name,
                static_cast<unsigned long long>(stats.total.transfers), usb, wall, cpu,
                wall > 0 ? 100.0 * cpu / wall : 0.0, usb > 0 ? 100.0 * cpu / usb : 0.0,
                ok ? "ok" : ("FAILED: " + host.lastError).c_str());
}
}

int main(int argc, char** argv)
{
    const bool sleep = !(argc > 1 && std::strcmp(argv[1], "--no-sleep") == 0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    wxInitializer wx;
    CAVRChipArray chips;
    if (!ReadChipDatabase(VORNIX_DATA_DIR "/Data/chips.xml", chips))
        return 1;
    const Scenario scenarios[] = {
        {"ATmega328P write 32 KiB (+erase,vfy)", "ATmega328P", TASK_ERASE_CHIP | TASK_WRITE_FLASH, 32768},
        {"ATmega328P write 6 KiB (+erase,vfy)", "ATmega328P", TASK_ERASE_CHIP | TASK_WRITE_FLASH, 6 * 1024},
        {"ATmega328P read 32 KiB", "ATmega328P", TASK_READ_FLASH, 32768},
        {"ATmega328P EEPROM 1 KiB new (vfy)", "ATmega328P", TASK_WRITE_EEPROM, 0, 1024},
        {"ATmega328P EEPROM 1 KiB unchanged (vfy)", "ATmega328P", TASK_WRITE_EEPROM, 0, 1024, true},
        {"ATmega2560 write 256 KiB (+erase,vfy)", "ATmega2560", TASK_ERASE_CHIP | TASK_WRITE_FLASH, 262144},
        {"ATmega2560 read 256 KiB", "ATmega2560", TASK_READ_FLASH, 262144},
    };
    std::printf("ISP clock: Automatic (the virtual chip takes 1.5 MHz)\n");
    std::printf("USB time %s; the chip's write times the task waits out (erase, EEPROM) included in wall time\n",
                sleep ? "slept as modelled" : "modelled only, not slept");
    std::printf("CPU s is this process's user+system time (the simulated device runs in it too)\n");
    std::printf("%-38s %9s %9s %8s %8s %9s %9s\n", "task", "transfers", "USB s", "wall s", "CPU s", "CPU/wall",
                "CPU/USB");
    for (const Scenario& s : scenarios)
    {
        const CAVRChip* chip = nullptr;
        for (size_t i = 0; i < chips.GetCount(); ++i)
            if (chips[i].m_strName == s.chip)
                chip = &chips[i];
        if (!chip)
            return 1;
        Run(s, *chip, sleep);
    }
    return 0;
}
