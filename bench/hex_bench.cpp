// HEX throughput: writes and loads a full 256 KiB flash image many times and
// prints the rates; srec_cat reading the same file is timed beside it when it
// is installed (its time includes starting the process).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "hex/HexWriter.h"

namespace
{
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* what, int runs, double seconds, size_t bytesPerRun)
{
    std::printf("%-34s %8.3f ms/run %9.1f MiB/s of image\n", what, seconds * 1000 / runs,
                double(bytesPerRun) * runs / seconds / (1024 * 1024));
}
}

int main(int argc, char** argv)
{
    wxInitializer wx;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;

    std::vector<uint8_t> image(0x40000);
    std::mt19937 random(1);
    for (auto& b : image)
        b = static_cast<uint8_t>(random());

    std::string text;
    auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
    {
        text.clear();
        WriteHexRecords(image.data(), image.size(), text);
    }
    Report("write records (memory)", runs, SecondsSince(start), image.size());

    const wxString path = wxFileName::CreateTempFileName("hexbench");
    start = Clock::now();
    for (int i = 0; i < runs; ++i)
        SaveHexFile(path, image.data(), static_cast<uint32_t>(image.size()));
    Report("save file (temp + rename)", runs, SecondsSince(start), image.size());

    std::vector<uint8_t> loaded(image.size());
    start = Clock::now();
    for (int i = 0; i < runs; ++i)
        if (LoadHexFile(path, loaded.data(), static_cast<uint32_t>(loaded.size())) != HEX_LOAD_OK)
            return 1;
    Report("load file", runs, SecondsSince(start), image.size());
    if (loaded != image)
        return 1;

    if (std::system("command -v srec_cat >/dev/null 2>&1") == 0)
    {
        const std::string command =
            "srec_cat '" + path.ToStdString() + "' -intel -o /dev/null -binary";
        const int peerRuns = runs < 10 ? runs : 10;
        start = Clock::now();
        for (int i = 0; i < peerRuns; ++i)
            if (std::system(command.c_str()) != 0)
                return 1;
        Report("srec_cat read (incl. process)", peerRuns, SecondsSince(start), image.size());
    }
    std::printf("file: %zu bytes of HEX text for %zu bytes of image\n", text.size(), image.size());
    wxRemoveFile(path);
    return 0;
}
