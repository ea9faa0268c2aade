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

// The chip database of a data folder (see FindDataFolder); the fuse layouts
// and clock systems are read beside it.
wxString ChipDatabaseIn(const wxString& folder);

// Runs one command. Results and log lines go to `out`; a failure ends with a
// one-line reason on `err`.
int RunCliCommand(const CliOptions& options, const wxString& chipDatabase, std::FILE* out, std::FILE* err,
                  bool progressBar);
