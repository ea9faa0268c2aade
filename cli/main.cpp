// vornix-avr-cli: the programmer for scripts and production lines, over the
// same chip database, settings, HEX files and task engine as the program.
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

#include "CliCommands.h"
#include "CliOptions.h"
#include "VornixVersion.h"
#include "misc/DataFolder.h"
#include "misc/FileNames.h"

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!wx.IsOk())
    {
        std::fputs("vornix-avr-cli: cannot initialise the wxWidgets library\n", stderr);
        return CLI_TASK_FAILED;
    }
    // Low-level errors (HEX lines, USB requests, XML) go to stderr as plain lines.
    KeepFileNameBytes();
    wxLog::DisableTimestamp();
    delete wxLog::SetActiveTarget(new wxLogStderr);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version")
    {
        std::printf("vornix-avr-cli %s\n%s", VORNIX_VERSION, VORNIX_LICENSE_NOTICE);
        return CLI_OK;
    }
    CliOptions options;
    std::string error;
    if (!ParseCliArguments(args, options, error))
    {
        std::fprintf(stderr, "vornix-avr-cli: %s (see vornix-avr-cli --help)\n", error.c_str());
        return CLI_BAD_INPUT;
    }
    if (options.command == CliCommand::Help)
    {
        const std::string commandHelp = CliCommandHelp(args);
        if (!commandHelp.empty())
        {
            std::fputs(commandHelp.c_str(), stdout);
            return CLI_OK;
        }
    }

    // The data installed with the program, or the folder named by --data (or,
    // from the build tree, its source tree's), never the current folder's.
    DataFolder data;
    wxString dataError;
    if (!FindDataFolder(wxString::FromUTF8(options.dataFolder), VORNIX_CLI_INSTALLED_DATA, data, dataError))
    {
        std::fprintf(stderr, "vornix-avr-cli: %s\n", static_cast<const char*>(dataError.utf8_str()));
        return CLI_BAD_INPUT;
    }
    const wxString note = DataFolderNote("vornix-avr-cli", data);
    if (!note.empty())
        std::fprintf(stderr, "%s\n", static_cast<const char*>(note.utf8_str()));
    return RunCliCommand(options, ChipDatabaseIn(data.path), stdout, stderr, isatty(fileno(stdout)) != 0);
}
