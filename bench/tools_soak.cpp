// A long session with the accelerometer viewer or the serial terminal open
// on the virtual USBasp: prints the process's resident memory now and then,
// so growth over minutes shows. Built with -fsanitize=leak (or address), the
// sanitizer reports at exit whatever was lost on the way. Needs a display
// (run under xvfb-run).
//
//   tools_soak accel|terminal|terminal-idle [seconds] [report every N seconds]
//
// "terminal" sends a line five times a second, which the target echoes;
// "terminal-idle" only polls.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "tools/AccelerometerDlg.h"
#include "tools/TerminalDlg.h"
#include "usbasp_sim/Sim.h"

namespace
{
class SoakApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

// VmRSS of /proc/self/status, in KiB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}
}

wxIMPLEMENT_APP_NO_MAIN(SoakApp);

int main(int argc, char** argv)
{
    const std::string tool = argc > 1 ? argv[1] : "accel";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    const double every = argc > 3 ? std::atof(argv[3]) : 10;
    if (tool != "accel" && tool != "terminal" && tool != "terminal-idle")
    {
        std::fprintf(stderr, "usage: tools_soak accel|terminal|terminal-idle [seconds] [report every N seconds]\n");
        return 2;
    }
    wxApp::SetInstance(new SoakApp);
    wxEntryStart(argc, argv);
    if (!wxTheApp->CallOnInit())
        return 1;
    wxLog::SetActiveTarget(new wxLogStderr);
    usbasp_sim::Reset();
    // The target answers every line, so the terminal keeps receiving.
    usbasp_sim::SetUartPeer([](const std::string& received) { return "echo: " + received; });

    wxDialog* dialog = nullptr;
    TerminalDlg* terminal = nullptr;
    if (tool == "accel")
        dialog = new AccelerometerDlg(nullptr);
    else
        dialog = terminal = new TerminalDlg(nullptr);
    dialog->Show();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point nextReport = start;
    Clock::time_point nextSend = start;
    long first = -1;
    std::printf("%-10s %10s %12s\n", "seconds", "RSS KiB", "since start");
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (terminal && tool == "terminal" && now >= nextSend)
        {
            terminal->WxComboDataTx->SetValue("the quick brown fox " + std::to_string(static_cast<long>(elapsed)));
            wxCommandEvent send(wxEVT_BUTTON, TerminalDlg::ID_WXBUTTONSEND);
            terminal->WxButtonSend->GetEventHandler()->ProcessEvent(send);
            nextSend = now + std::chrono::milliseconds(200);
        }
        if (now >= nextReport || elapsed >= seconds)
        {
            const long rss = ResidentKiB();
            if (first < 0)
                first = rss;
            std::printf("%-10.0f %10ld %+12ld\n", elapsed, rss, rss - first);
            std::fflush(stdout);
            nextReport = now + std::chrono::milliseconds(static_cast<long>(every * 1000));
        }
        if (elapsed >= seconds)
            break;
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    dialog->Destroy();
    wxTheApp->Yield(true);
    std::printf("USB transfers: %ld\n", static_cast<long>(usbasp_sim::GetStats().total.transfers));
    wxEntryCleanup();
    return 0;
}
