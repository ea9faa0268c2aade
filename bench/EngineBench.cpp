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

#include "frame/AVRChip.h"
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
    void SetStatus(const wxString&) override {}
    void SetGaugeRange(int) override {}
    void SetGaugeValue(int) override {}
    void SetPercentText(const wxString&) override {}
    void EnableSkip(bool) override {}
    void EnableAbort(bool) override {}
    void EnableClose(bool) override {}
    void StopTaskTimer() override {}
    void StopElapsedTimer() override {}
    void RequestClose() override {}
    void Yield() override {}
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
    void ShowError(const wxString&, const wxString&) override {}
};

struct ChipSpec
{
    const char* name;
    uint32_t flash, eeprom, page, signature;
};
const ChipSpec ATMEGA328P = {"ATmega328P", 32768, 1024, 128, 0x0F951E};
const ChipSpec ATMEGA2560 = {"ATmega2560", 262144, 4096, 256, 0x01981E};

struct Scenario
{
    const char* name;
    const ChipSpec& chip;
    uint32_t tasks;
    uint32_t programBytes; // bytes of program in the flash image
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Run(const Scenario& s, bool sleep)
{
    usbasp_sim::Reset();
    usbasp_sim::SetChip(s.chip.name);
    usbasp_sim::SetSleeping(sleep);

    CAVRChip chip;
    chip.m_strName = s.chip.name;
    chip.m_nFlashSize = s.chip.flash;
    chip.m_nEEPROMSize = s.chip.eeprom;
    chip.m_nPageSize = s.chip.page;
    chip.m_nSignature = s.chip.signature;
    chip.m_bLowFuse = chip.m_bHighFuse = chip.m_bExtFuse = chip.m_bLockByte = chip.m_bCalibration = true;

    // Program bytes that look like code: no blank runs inside.
    std::vector<uint8_t> flash(FLASH_IMAGE_SIZE, 0xFF);
    for (uint32_t i = 0; i < s.programBytes; ++i)
        flash[i] = static_cast<uint8_t>((i * 37 + (i >> 7)) % 255);
    if (s.tasks & TASK_READ_FLASH)
        usbasp_sim::SetFlash(0, std::vector<uint8_t>(flash.begin(), flash.begin() + s.chip.flash));
    std::vector<uint8_t> eeprom(EEPROM_IMAGE_SIZE, 0xFF);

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

    std::printf("%-34s %9llu %11.2f %9.2f %8.3f %7.1f%%  %s\n", s.name,
                static_cast<unsigned long long>(stats.total.transfers), stats.total.modelledUs / 1e6, wall,
                cpu, wall > 0 ? 100.0 * cpu / wall : 0.0, ok ? "ok" : ("FAILED: " + host.lastError).c_str());
}
}

int main(int argc, char** argv)
{
    const bool sleep = !(argc > 1 && std::strcmp(argv[1], "--no-sleep") == 0);
    wxInitializer wx;
    const Scenario scenarios[] = {
        {"ATmega328P write 32 KiB (+erase,vfy)", ATMEGA328P, TASK_ERASE_CHIP | TASK_WRITE_FLASH, 32768},
        {"ATmega328P write 6 KiB (+erase,vfy)", ATMEGA328P, TASK_ERASE_CHIP | TASK_WRITE_FLASH, 6 * 1024},
        {"ATmega328P read 32 KiB", ATMEGA328P, TASK_READ_FLASH, 32768},
        {"ATmega2560 write 256 KiB (+erase,vfy)", ATMEGA2560, TASK_ERASE_CHIP | TASK_WRITE_FLASH, 262144},
        {"ATmega2560 read 256 KiB", ATMEGA2560, TASK_READ_FLASH, 262144},
    };
    std::printf("USB time %s; waits of the task (500 ms erase, 250 ms power off) included in wall time\n",
                sleep ? "slept as modelled" : "modelled only, not slept");
    std::printf("%-34s %9s %11s %9s %8s %8s\n", "task", "transfers", "USB model s", "wall s", "CPU s", "CPU/wall");
    for (const Scenario& s : scenarios)
        Run(s, sleep);
    return 0;
}
