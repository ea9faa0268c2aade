#include "ProgrammerListing.h"

#include <wx/utils.h>

#include "CliCommands.h"
#include "chips/ChipDetection.h"
#include "programmer/AccessHint.h"
#include "programmer/DUZAvid.h"
#include "programmer/ProgrammerSearch.h"
#include "settings/Settings.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskRequest.h"

namespace
{
// Probing several programmers keeps the engine's log to itself: one line per
// programmer says what it found.
class SilentHost : public TaskHost
{
public:
    void AddLine(LogKind, const wxString&) override {}
    void Sleep(int milliseconds) override { wxMilliSleep(milliseconds); }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
};

wxString Probe(const CliOptions& options, const CAVRChipArray& chips, const ProgrammerPort& programmer)
{
    DUZAvid driver;
    TaskRequest request;
    request.m_pProg = &driver;
    request.m_pChips = &chips;
    request.m_nTasks = TASK_DETECT_CHIP;
    Settings settings;
    LoadSettings(settings);
    if (options.ispClock)
        settings.nISPClock = *options.ispClock;
    settings.strProgrammerPort = programmer.port;
    SilentHost host;
    if (!TaskEngine(request, host, settings).Run())
        return "no chip answers";
    return SignatureLine(chips, request.m_nSignature);
}
}

std::string ChosenPort(const CliOptions& options)
{
    if (options.port)
        return *options.port;
    Settings settings;
    LoadSettings(settings);
    return settings.strProgrammerPort;
}

int ListProgrammers(const CliOptions& options, const CAVRChipArray& chips, std::FILE* out, std::FILE* err)
{
    const std::vector<ProgrammerPort> attached = FindProgrammers();
    if (attached.empty())
    {
        std::fprintf(err, "vornix-avr-cli: no USBasp found. %s\n",
                     static_cast<const char*>(ProgrammerAccessHint().utf8_str()));
        return CLI_TASK_FAILED;
    }
    for (const ProgrammerPort& programmer : attached)
    {
        std::string line = programmer.port + (programmer.serial.empty() ? "" : " " + programmer.serial);
        if (options.probe)
            line += " - " + Probe(options, chips, programmer).utf8_string();
        std::fprintf(out, "%s\n", line.c_str());
    }
    return CLI_OK;
}

int CheckChosenProgrammer(const std::string& port, std::FILE* err)
{
    PortChoice choice;
    const bool valid = ParsePort(port, choice);
    if (valid && choice.kind == PortChoice::First)
        return CLI_OK;
    const std::vector<ProgrammerPort> attached = FindProgrammers();
    for (const ProgrammerPort& programmer : attached)
        if (valid && PortMatches(choice, programmer))
            return CLI_OK;
    std::fprintf(err, "vornix-avr-cli: no USBasp at %s (attached: %s)\n", port.c_str(),
                 DescribeProgrammers(attached).c_str());
    return CLI_TASK_FAILED;
}
