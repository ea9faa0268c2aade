// The running virtual board: how fast its core runs a busy firmware beside
// real time, and what a board costs the host paced at real time (as
// usbasp-sim-board runs it), busy and asleep. Needs avr-gcc for the firmware.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "usbasp_sim/Sim.h"

namespace
{
const char kBusy[] = "#include <avr/io.h>\nint main(void){ DDRB = 0xFF; for (;;) PORTB++; }\n";
const char kAsleep[] = "#include <avr/sleep.h>\nint main(void){ set_sleep_mode(SLEEP_MODE_IDLE);"
                       " for (;;) sleep_mode(); }\n";

std::vector<uint8_t> Build(const char* source)
{
    char dir[] = "/tmp/board_bench.XXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string d = dir;
    std::ofstream(d + "/fw.c") << source;
    const std::string command = "avr-gcc -mmcu=atmega328p -Os -o " + d + "/fw.elf " + d +
                                "/fw.c && avr-objcopy -O binary " + d + "/fw.elf " + d + "/fw.bin";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream bin(d + "/fw.bin", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    for (const char* file : {"/fw.c", "/fw.elf", "/fw.bin"})
        unlink((d + file).c_str());
    rmdir(dir);
    return image;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void Load(const std::vector<uint8_t>& image)
{
    usbasp_sim::Reset();
    usbasp_sim::SetStateFile("");
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xFF); // 16 MHz crystal
    usbasp_sim::SetFlash(0, image);
    usbasp_sim::RunBoard(0.07);                           // past the start-up delay
}

// CPU share of one core while the board is served every millisecond for
// `seconds` of real time.
double PacedCpuShare(double seconds)
{
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
    {
        usbasp_sim::ServeBoard();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return (CpuSeconds() - cpu0) / seconds;
}
}

int main()
{
    const std::vector<uint8_t> busy = Build(kBusy), asleep = Build(kAsleep);
    if (busy.empty() || asleep.empty())
    {
        std::fprintf(stderr, "board_bench: needs avr-gcc and avr-objcopy\n");
        return 1;
    }
    Load(busy);
    const double simulated = 4.0;
    const auto wall0 = std::chrono::steady_clock::now();
    usbasp_sim::RunBoard(simulated);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("core, busy firmware at 16 MHz: %.1f simulated MHz (%.1f times real time)\n",
                simulated * 16e6 / wall / 1e6, simulated / wall);
    std::printf("board paced at real time, busy firmware: %.1f %% of one core\n", 100 * PacedCpuShare(3.0));
    Load(asleep);
    std::printf("board paced at real time, sleeping firmware: %.1f %% of one core\n", 100 * PacedCpuShare(3.0));
    usbasp_sim::Reset();
    return 0;
}
