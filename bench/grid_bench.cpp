// The main window's memory grids: how long the flash grid takes to show the
// largest image (262144 bytes, 16384 rows), and how long both grids take to
// follow a change between the largest and the smallest chip of the chip
// database. Needs a display (run under xvfb-run); the data folder is the
// working directory, as for the program.
//
//   grid_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "frame/DUZAvidFrm.h"

namespace
{
class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

// Lets the window system catch up (mapping, pending paints).
void Settle()
{
    for (int i = 0; i < 20; ++i)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

struct Figures
{
    double median;
    double best;
    double worst;
};

Figures Measure(int rounds, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-58s median %8.2f ms   best %8.2f ms   worst %8.2f ms\n", what, f.median, f.best,
                f.worst);
}
}

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    // A configuration store of its own, so the user's state is not touched.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("grid_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    std::filesystem::current_path(VORNIX_DATA_DIR);

    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);

    auto* frame = new PICProgFrm(nullptr);
    const CAVRChipArray& chips = frame->Session().Chips();
    if (chips.IsEmpty())
    {
        std::fprintf(stderr, "grid_bench: no chips in Data/chips.xml\n");
        return 2;
    }
    size_t largest = 0;
    size_t smallest = 0;
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        if (chips[i].m_nFlashSize > chips[largest].m_nFlashSize)
            largest = i;
        if (chips[i].m_nFlashSize < chips[smallest].m_nFlashSize)
            smallest = i;
    }
    const CAVRChip& big = chips[largest];
    const CAVRChip& small = chips[smallest];
    std::printf("largest chip  %-12s flash %6u bytes (%5u rows)  EEPROM %5u bytes\n",
                big.m_strName.utf8_str().data(), big.m_nFlashSize, big.m_nFlashSize / 16,
                big.m_nEEPROMSize);
    std::printf("smallest chip %-12s flash %6u bytes (%5u rows)  EEPROM %5u bytes\n",
                small.m_strName.utf8_str().data(), small.m_nFlashSize, small.m_nFlashSize / 16,
                small.m_nEEPROMSize);
    std::printf("rounds: %d\n\n", rounds);

    frame->Show();
    Settle();

    wxCommandEvent select(wxEVT_MENU, ID_MNU_CHIP_FIRST + static_cast<int>(largest));
    frame->ProcessWindowEvent(select);
    auto* grid = wxStaticCast(frame->FindWindow(ID_WXFLASHGRID), wxGrid);
    auto* eepromGrid = wxStaticCast(frame->FindWindow(ID_WXEEPROMGRID), wxGrid);
    std::mt19937 random(1);
    const auto newImage = [&] {
        uint8_t* flash = frame->Session().Flash();
        for (size_t i = 0; i < FLASH_IMAGE_SIZE; ++i)
            flash[i] = static_cast<uint8_t>(random());
    };
    newImage();
    frame->RefreshFlashView();
    Settle();

    Print("RefreshFlashView, 262144 bytes", Measure(rounds, newImage, [&] { frame->RefreshFlashView(); }));
    Print("RefreshFlashView + repaint of the visible rows", Measure(rounds, newImage, [&] {
              frame->RefreshFlashView();
              grid->Update();
          }));
    Print("reading every cell text back (131072 cells)", Measure(rounds, [] {}, [&] {
              size_t chars = 0;
              for (int r = 0; r < grid->GetNumberRows(); ++r)
                  for (int c = 0; c < 8; ++c)
                      chars += grid->GetCellValue(r, c).length();
              if (chars != 131072u * 4)
                  std::fprintf(stderr, "unexpected cell texts\n");
          }));

    const auto resize = [&](const CAVRChip& chip) {
        return [frame, grid, eepromGrid, target = &chip] {
            frame->ResizeViews(*target);
            grid->Update();
            eepromGrid->Update();
        };
    };
    Print("ResizeViews largest -> smallest, with repaint",
          Measure(rounds, resize(big), resize(small)));
    Print("ResizeViews smallest -> largest, with repaint",
          Measure(rounds, resize(small), resize(big)));

    const auto choose = [&](size_t index) {
        return [&, index] {
            wxCommandEvent event(wxEVT_MENU, ID_MNU_CHIP_FIRST + static_cast<int>(index));
            frame->ProcessWindowEvent(event);
            grid->Update();
        };
    };
    Print("Chip menu largest -> smallest (whole command)", Measure(rounds, choose(largest), choose(smallest)));
    Print("Chip menu smallest -> largest (whole command)", Measure(rounds, choose(smallest), choose(largest)));

    frame->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::filesystem::remove_all(home);
    return 0;
}
