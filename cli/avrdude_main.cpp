// vornix-avrdude: avrdude's command line over the engine of vornix-avr-cli,
// so Makefiles, IDE platform files and CI scripts can call this program
// where they call avrdude.
#include <cstdio>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>

#include "AvrdudeLine.h"
#include "AvrdudeRun.h"
#include "CliCommands.h"
#include "VornixVersion.h"
#include "misc/DataFolder.h"
#include "misc/FileNames.h"

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!wx.IsOk())
    {
        std::fputs("vornix-avrdude error: cannot initialise the wxWidgets library\n", stderr);
        return 1;
    }
    KeepFileNameBytes();
    wxLog::DisableTimestamp();
    delete wxLog::SetActiveTarget(new wxLogStderr);

    AvrdudeLine line;
    std::string error;
    if (!ParseAvrdudeLine(std::vector<std::string>(argv + 1, argv + argc), line, error))
    {
        std::fprintf(stderr, "vornix-avrdude error: %s (see vornix-avrdude --help)\n", error.c_str());
        return 1;
    }
    if (line.help)
    {
        std::fputs(AvrdudeUsage(), stdout);
        return 0;
    }
    if (line.version)
    {
        std::printf("vornix-avrdude %s\n%s", VORNIX_VERSION, VORNIX_LICENSE_NOTICE);
        return 0;
    }
    DataFolder data;
    wxString dataError;
    if (!FindDataFolder(wxString(), VORNIX_CLI_INSTALLED_DATA, data, dataError))
    {
        std::fprintf(stderr, "vornix-avrdude error: %s\n", static_cast<const char*>(dataError.utf8_str()));
        return 1;
    }
    // Scripts read the first line; where the data come from is a detail.
    const wxString note = DataFolderNote("vornix-avrdude", data);
    if (!note.empty() && line.verbose > 0)
        std::fprintf(stderr, "%s\n", static_cast<const char*>(note.utf8_str()));
    return RunAvrdudeLine(line, ChipDatabaseIn(data.path), stdin, stdout, stderr);
}
