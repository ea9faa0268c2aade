#pragma once

#include <cstdio>

#include <wx/string.h>

#include "CliOptions.h"

// Exit statuses of the console front end.
enum CliStatus
{
    CLI_OK = 0,
    CLI_TASK_FAILED = 1,
    CLI_BAD_INPUT = 2,
};

// Where the console front end finds its data: the program's own rule
// ("./Data" below the working directory) first, then the installed data
// folder beside the executable, then `fallbackDataDir`.
wxString FindChipDatabase(const wxString& installedDataDir, const wxString& fallbackDataDir);

// Runs one command. Results and log lines go to `out`; a failure ends with a
// one-line reason on `err`.
int RunCliCommand(const CliOptions& options, const wxString& chipDatabase, std::FILE* out, std::FILE* err,
                  bool progressBar);
