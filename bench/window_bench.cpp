// A 256 KiB flash write (erase, write, verify) of an ATmega2560 on the
// virtual USBasp with its USB timing slept as modelled, run in the progress
// window (the task on its own thread) and with a console-like host on this
// thread. Prints, per run, the longest pause of the window's event loop
// while the task ran (a 1 ms timer on the GUI thread), the time from the
// window showing to the task's first log line, and the window/console time
// ratio. Needs a display: xvfb-run -a build/bench/window_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <time.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <usbasp_sim/Sim.h>

#include "chips/AVRChip.h"
#include "chips/ChipDatabase.h"
#include "programmer/DUZAvid.h"
#include "settings/Settings.h"
#include "tasks/ProgressDlg.h"
#include "tasks/TaskEngine.h"

namespace
{
using Clock = std::chrono::steady_clock;
int g_status = 1;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// What the console front end's host does: nothing shown, real sleeps.
class ConsoleLikeHost : public TaskHost
{
public:
    void AddLine(LogKind, const wxString&) override {}
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
};

// Ticks as often as the event loop lets it; the longest gap between two
// ticks is the longest time the window did not answer. The GUI thread's CPU
// time in that gap tells the program's own work from the time the thread
// waited for a processor (a machine busy with other work).
class LoopWatch : public wxTimer
{
public:
    // Only the time the task runs counts: from its first log line to its last.
    void Measure(bool on)
    {
        m_bMeasuring = on;
        m_bStarted = false;
    }

    void Notify() override
    {
        if (!m_bMeasuring)
            return;
        const Clock::time_point now = Clock::now();
        const double cpu = ThreadCpuMs();
        if (!m_bStarted)
            m_first = now;
        else
        {
            if (now - m_last > m_longest)
            {
                m_longest = now - m_last;
                m_longestEnd = now;
                m_longestCpuMs = cpu - m_lastCpuMs;
            }
            m_busiestMs = std::max(m_busiestMs, cpu - m_lastCpuMs);
            if (now - m_last > std::chrono::milliseconds(50))
                ++m_pausesOver50;
        }
        m_last = now;
        m_lastCpuMs = cpu;
        m_bStarted = true;
    }
    // The GUI thread's CPU time within the longest pause.
    double LongestCpuMs() const { return m_longestCpuMs; }
    // The most CPU time the GUI thread spent between two ticks.
    double BusiestMs() const { return m_busiestMs; }
    int PausesOver50Ms() const { return m_pausesOver50; }
    double LongestMs() const { return Seconds(m_longest) * 1000.0; }
    // When the longest pause began, from the start of the measurement.
    double LongestAtS() const { return Seconds(m_longestEnd - m_longest - m_first); }

private:
    bool m_bMeasuring = false;
    bool m_bStarted = false;
    Clock::time_point m_first;
    Clock::time_point m_last;
    Clock::time_point m_longestEnd;
    Clock::duration m_longest{};
    double m_lastCpuMs = 0;
    double m_longestCpuMs = 0;
    double m_busiestMs = 0;
    int m_pausesOver50 = 0;
};

struct Images
{
    std::vector<uint8_t> flash = std::vector<uint8_t>(FLASH_IMAGE_SIZE);
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(EEPROM_IMAGE_SIZE, 0xFF);
    Images()
    {
        for (size_t i = 0; i < flash.size(); ++i)
            flash[i] = static_cast<uint8_t>((i * 37 + (i >> 7)) % 255);
    }
};

void PrepareChip()
{
    usbasp_sim::Reset();
    usbasp_sim::SetChip("ATmega2560");
    usbasp_sim::SetSleeping(true);
}

constexpr uint32_t kTasks = TASK_ERASE_CHIP | TASK_WRITE_FLASH;

double RunInConsole(const CAVRChip& chip)
{
    PrepareChip();
    Images images;
    DUZAvid prog;
    TaskRequest request;
    request.m_pProg = &prog;
    request.m_pChip = &chip;
    request.m_pFlash = images.flash.data();
    request.m_pEEPROM = images.eeprom.data();
    request.m_nTasks = kTasks;
    ConsoleLikeHost host;
    const Clock::time_point start = Clock::now();
    const bool ok = TaskEngine(request, host, g_Settings).Run();
    const double seconds = Seconds(Clock::now() - start);
    if (!ok)
        std::printf("console run FAILED\n");
    return seconds;
}

struct WindowRun
{
    double seconds;  // first log line to the end phase's close request
    double longestPauseMs;
    double longestPauseAtS; // when it began, from the first log line
    double longestPauseCpuMs; // the GUI thread's CPU time in it
    double busiestMs;         // the most CPU time between two ticks
    int pausesOver50;
    double startMs; // window shown to the first log line
};

// The same watch on a dialog with nothing to do for a while: what the
// machine itself (other work on it, the X server) makes the loop wait. It
// also has text in it, as the program's main window has before any
// progress window opens, so the fonts are loaded before the runs.
struct IdleRun
{
    double longestPauseMs;
    double longestPauseCpuMs;
    int pausesOver50;
};

IdleRun RunIdle(int seconds)
{
    auto* dlg = new wxDialog(nullptr, wxID_ANY, "idle", wxDefaultPosition, wxSize(600, 500));
    auto* list = new wxListCtrl(dlg, wxID_ANY, wxDefaultPosition, wxSize(580, 400), wxLC_REPORT);
    list->InsertColumn(0, "Task");
    list->InsertItem(0, "Idle ...");
    LoopWatch watch;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [dlg](wxTimerEvent&) { dlg->EndModal(wxID_OK); });
    watch.Measure(true);
    watch.Start(1);
    end.StartOnce(seconds * 1000);
    dlg->ShowModal();
    watch.Stop();
    dlg->Destroy();
    return {watch.LongestMs(), watch.LongestCpuMs(), watch.PausesOver50Ms()};
}

WindowRun RunInWindow(const CAVRChip& chip)
{
    PrepareChip();
    Images images;
    DUZAvid prog;
    auto* dlg = new ProgressDlg(nullptr);
    dlg->m_pProg = &prog;
    dlg->m_pChip = &chip;
    dlg->m_pFlash = images.flash.data();
    dlg->m_pEEPROM = images.eeprom.data();
    dlg->m_nTasks = kTasks;
    // The run is timed from its first log line, as the console's is from its
    // start; the window's start delay comes before it.
    Clock::time_point shown{};
    Clock::time_point first{};
    Clock::time_point end{};
    dlg->Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && shown == Clock::time_point{})
            shown = Clock::now();
    });
    LoopWatch watch;
    auto* list = wxStaticCast(dlg->FindWindow(ProgressDlg::ID_WXMAINLISTCTRL), wxListCtrl);
    list->Bind(wxEVT_LIST_INSERT_ITEM, [&](wxListEvent& event) {
        event.Skip();
        if (first == Clock::time_point{})
        {
            first = Clock::now();
            watch.Measure(true);
        }
    });
    // The task's end phase asks the window to close (auto close).
    dlg->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        event.Skip();
        if (end == Clock::time_point{})
        {
            end = Clock::now();
            watch.Measure(false);
        }
    });
    watch.Start(1);
    dlg->ShowModal();
    watch.Stop();
    if (!dlg->m_bFlashVerified)
        std::printf("window run FAILED\n");
    dlg->Destroy();
    return {Seconds(end - first), watch.LongestMs(),   watch.LongestAtS(),
            watch.LongestCpuMs(),    watch.BusiestMs(), watch.PausesOver50Ms(), Seconds(first - shown) * 1000.0};
}

class BenchApp : public wxApp
{
public:
    // Everything runs here, the progress windows in their own modal loops;
    // there is no main loop to run afterwards.
    bool OnInit() override
    {
        // The window's log icons are PNG pictures, as in the program.
        wxInitAllImageHandlers();
        // A log record would open a box that nobody answers and stop the
        // bench in the window's loop; records go to stderr.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        g_status = RunBench();
        return false;
    }

private:
    int RunBench()
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        CAVRChipArray chips;
        if (!ReadChipDatabase(VORNIX_DATA_DIR "/Data/chips.xml", chips))
            return 1;
        const CAVRChip* chip = nullptr;
        for (size_t i = 0; i < chips.GetCount(); ++i)
            if (chips[i].m_strName == "ATmega2560")
                chip = &chips[i];
        if (!chip)
            return 1;
        g_Settings = Settings();
        g_Settings.bAutoCloseProgressWindow = true;
        const int runs = argc > 1 ? std::max(1, std::atoi(argv[1].mb_str())) : 3;

        std::printf("ATmega2560, erase + write 256 KiB + verify, USB time slept as modelled, %d runs each\n", runs);
        const IdleRun idle = RunIdle(30);
        std::printf("idle dialog, 30 s: longest pause %.1f ms (its CPU %.1f ms), pauses over 50 ms: %d\n",
                    idle.longestPauseMs, idle.longestPauseCpuMs, idle.pausesOver50);
        std::printf("%4s %10s %10s %7s %16s %7s %8s %9s %6s %9s\n", "run", "console s", "window s", "ratio",
                    "longest pause ms", "at s", "its CPU", "max CPU", ">50ms", "start ms");
        double consoleTotal = 0, windowTotal = 0, worstPause = 0, worstStart = 0, worstBusy = 0;
        int over50 = 0;
        for (int r = 1; r <= runs; ++r)
        {
            const double console = RunInConsole(*chip);
            const WindowRun window = RunInWindow(*chip);
            consoleTotal += console;
            windowTotal += window.seconds;
            worstPause = std::max(worstPause, window.longestPauseMs);
            worstStart = std::max(worstStart, window.startMs);
            worstBusy = std::max(worstBusy, window.busiestMs);
            over50 += window.pausesOver50;
            std::printf("%4d %10.3f %10.3f %7.4f %16.1f %7.3f %8.1f %9.1f %6d %9.1f\n", r, console, window.seconds,
                        window.seconds / console, window.longestPauseMs, window.longestPauseAtS,
                        window.longestPauseCpuMs, window.busiestMs, window.pausesOver50, window.startMs);
        }
        std::printf("%4s %10.3f %10.3f %7.4f %16.1f %7s %8s %9.1f %6d %9.1f\n", "all", consoleTotal, windowTotal,
                    windowTotal / consoleTotal, worstPause, "", "", worstBusy, over50, worstStart);
        std::printf("(its CPU: the GUI thread's CPU time in the longest pause; max CPU: the most it spent between "
                    "two ticks of the 1 ms watch; >50ms: pauses longer than 50 ms)\n");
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
