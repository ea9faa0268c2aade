#pragma once

#include <cstdio>

#include <wx/string.h>

#include "CliOptions.h"

// `produce`: one job on every USBasp attached (or the --port one), board
// after board, until --boards boards are done or Ctrl-C stops it after the
// boards in hand (a second Ctrl-C ends the process at once). A line per board
// on `out`; the exit status is CLI_TASK_FAILED when a board failed or a
// programmer was lost or the store stopped taking boards, CLI_BAD_INPUT when
// the store cannot be opened.
int RunProduceCommand(const CliOptions& options, const wxString& chipDatabase, std::FILE* out, std::FILE* err);
