// The production window's own CPU with 8 virtual USBasps at work: the window
// runs in its modal loop on the main thread, the programmers on theirs, so
// the main thread's CPU time is what the window costs (its refresh timer,
// the tiles' texts and colours, drawing). Boards are swapped by the simulated
// operator after one empty look, with the modelled USB time slept, so the
// tiles change state all the time. Needs a display (xvfb-run).
//
//   production_window_bench [SECONDS [KIB]]   default 20 s, 8 KiB job
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <usbasp_sim/Sim.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "chips/ChipDatabase.h"
#include "session/ProgrammingSession.h"
#include "tasks/TaskRequest.h"
#include "tools/ProductionDlg.h"

namespace
{
int g_status = 0;
constexpr int PROGRAMMERS = 8;

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures
{
    double wall = 0, window = 0, process = 0;
    unsigned passed = 0, failed = 0;
};

// Ends the measurement after its time: reads the clocks, stops the run and
// closes the window once the programmers are done.
class Measure : public wxTimer
{
public:
    Measure(ProductionDlg* dlg, double seconds, Figures& figures) : m_dlg(dlg), m_seconds(seconds), m_figures(figures) {}

    void Begin()
    {
        m_start = std::chrono::steady_clock::now();
        m_window = CpuSeconds(RUSAGE_THREAD);
        m_process = CpuSeconds(RUSAGE_SELF);
        Start(static_cast<int>(m_seconds * 1000), wxTIMER_ONE_SHOT);
    }

    void Notify() override
    {
        if (!m_measured)
        {
            m_measured = true;
            m_figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
            m_figures.window = CpuSeconds(RUSAGE_THREAD) - m_window;
            m_figures.process = CpuSeconds(RUSAGE_SELF) - m_process;
            wxCommandEvent stop(wxEVT_BUTTON, m_dlg->WxButtonStop->GetId());
            stop.SetEventObject(m_dlg->WxButtonStop);
            m_dlg->WxButtonStop->ProcessWindowEvent(stop);
        }
        if (m_dlg->Running())
        {
            Start(50, wxTIMER_ONE_SHOT);
            return;
        }
        m_dlg->EndModal(wxID_CLOSE);
    }

private:
    ProductionDlg* m_dlg;
    double m_seconds;
    Figures& m_figures;
    bool m_measured = false;
    std::chrono::steady_clock::time_point m_start;
    double m_window = 0, m_process = 0;
};

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        g_status = RunBench();
        return false;
    }

private:
    int RunBench()
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1].mb_str())) : 20.0;
        const unsigned kib = argc > 2 ? static_cast<unsigned>(std::max(1, std::atoi(argv[2].mb_str()))) : 8;
        const wxString chipsFile = VORNIX_DATA_DIR "/Data/chips.xml";
        CAVRChipArray chips;
        if (!ReadChipDatabase(chipsFile, chips))
            return 1;
        ProgrammingSession lookup;
        lookup.SetChipDatabase(chips, chipsFile);
        ProductionJob job;
        if (!lookup.FindChip("ATmega328P", job.chip))
            return 1;
        job.flash.assign(FLASH_IMAGE_SIZE, 0xFF);
        job.eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
        unsigned seed = 7;
        for (uint32_t i = 0; i < kib * 1024; ++i)
            job.flash[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);

        usbasp_sim::Reset();
        usbasp_sim::SetProgrammers(PROGRAMMERS);
        for (int i = 0; i < PROGRAMMERS; ++i)
        {
            usbasp_sim::SelectProgrammer(i);
            usbasp_sim::SetFaults("swap-boards=1");
            usbasp_sim::SetSleeping(true);
        }
        const std::string log = wxFileName::CreateTempFileName("production-bench").ToStdString();
        Figures figures;
        {
            ProductionDlg dlg(nullptr, job, chips, chipsFile, log);
            dlg.SetPollInterval(std::chrono::milliseconds(50));
            if (dlg.m_tiles.size() != PROGRAMMERS)
            {
                std::printf("found %zu programmers, not %d\n", dlg.m_tiles.size(), PROGRAMMERS);
                return 1;
            }
            Measure measure(&dlg, seconds, figures);
            dlg.CallAfter([&] {
                wxCommandEvent start(wxEVT_BUTTON, dlg.WxButtonStart->GetId());
                start.SetEventObject(dlg.WxButtonStart);
                dlg.WxButtonStart->ProcessWindowEvent(start);
                measure.Begin();
            });
            dlg.ShowModal();
            const wxString totals = dlg.WxStaticTotals->GetLabel();
            std::printf("%s\n", static_cast<const char*>(totals.utf8_str()));
        }
        wxRemoveFile(log);
        std::printf("ATmega328P, %u KiB job, %d programmers, boards swapped after one empty look, USB time slept\n",
                    kib, PROGRAMMERS);
        std::printf("%10s %16s %12s %18s %12s\n", "wall s", "window CPU s", "window %", "process CPU s", "process %");
        std::printf("%10.2f %16.3f %12.2f %18.3f %12.2f\n", figures.wall, figures.window,
                    100 * figures.window / figures.wall, figures.process, 100 * figures.process / figures.wall);
        return 0;
    }
};
}

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    wxEntry(argc, argv);
    return g_status;
}
