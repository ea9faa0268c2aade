#pragma once

#include <cstdio>

#include "CliOptions.h"

// `records`: the boards of the production store (--db, the project's, or the
// SQLite store beside --log or the default log) that match the filters, as
// CSV or JSON on `out`.
int RunRecordsCommand(const CliOptions& options, std::FILE* out, std::FILE* err);
