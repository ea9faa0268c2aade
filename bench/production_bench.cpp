// The production station on 1, 2, 4 and 8 virtual USBasps, with the USB time
// of the timing model slept: one 32 KiB job (erase, write, verify) per
// programmer, all at once. For each count: the wall time of the run, its
// ratio to one board on one programmer (1.00 means the programmers did not
// slow each other down), boards per hour at that pace (the operator's swap
// time not counted), and the CPU time of the whole process (engines, drivers
// and the virtual devices) as a share of one core.
//
//   production_bench            32 KiB job, counts 1 2 4 8
//   production_bench --kib K    a K KiB job instead
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <usbasp_sim/Sim.h>
#include <wx/init.h>

#include "chips/ChipDatabase.h"
#include "production/ProductionRun.h"
#include "session/ProgrammingSession.h"
#include "tasks/TaskRequest.h"

namespace
{
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures
{
    double wall = 0;
    double cpu = 0;
    unsigned passed = 0;
};

Figures RunBoards(int programmers, const ProductionJob& job, const CAVRChipArray& chips, const wxString& chipsFile)
{
    usbasp_sim::Reset();
    usbasp_sim::SetProgrammers(programmers);
    std::vector<std::string> ports;
    for (int i = 0; i < programmers; ++i)
    {
        usbasp_sim::SelectProgrammer(i);
        usbasp_sim::SetSleeping(true);
        ports.push_back(programmers == 1 ? "usb:001:002" : "usb:SIM" + std::to_string(i + 1));
    }
    ProductionRun run(job, chips, chipsFile, ports, nullptr, nullptr);
    run.SetBoardLimit(static_cast<unsigned>(programmers));
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run.Start();
    run.Wait();
    Figures f;
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = CpuSeconds() - cpu;
    f.passed = run.Totals().passed;
    return f;
}
}

int main(int argc, char** argv)
{
    wxInitializer wx;
    unsigned kib = 32;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc)
            kib = static_cast<unsigned>(std::atoi(argv[++i]));

    const wxString chipsFile = VORNIX_DATA_DIR "/Data/chips.xml";
    CAVRChipArray chips;
    if (!ReadChipDatabase(chipsFile, chips))
    {
        std::fprintf(stderr, "cannot read %s\n", static_cast<const char*>(chipsFile.utf8_str()));
        return 1;
    }
    ProgrammingSession lookup;
    lookup.SetChipDatabase(chips, chipsFile);
    ProductionJob job;
    lookup.FindChip("ATmega328P", job.chip);
    job.flash.assign(FLASH_IMAGE_SIZE, 0xFF);
    job.eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
    unsigned seed = 7;
    for (uint32_t i = 0; i < kib * 1024; ++i)
        job.flash[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);

    std::printf("ATmega328P, %u KiB flash: erase, write, verify; ISP clock automatic; USB time slept\n", kib);
    std::printf("%-12s %8s %8s %12s %10s %8s\n", "programmers", "wall s", "ratio", "boards/hour", "CPU s", "CPU %");
    double one = 0;
    for (int n : {1, 2, 4, 8})
    {
        const Figures f = RunBoards(n, job, chips, chipsFile);
        if (n == 1)
            one = f.wall;
        std::printf("%-12d %8.2f %8.3f %12.0f %10.2f %8.1f%s\n", n, f.wall, f.wall / one, f.passed * 3600.0 / f.wall,
                    f.cpu, 100 * f.cpu / f.wall, f.passed == static_cast<unsigned>(n) ? "" : "  (boards failed)");
        std::fflush(stdout);
    }
    return 0;
}
