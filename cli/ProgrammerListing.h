#pragma once

#include <cstdio>
#include <string>

#include "CliOptions.h"
#include "chips/AVRChip.h"

// `programmers`: one line per USBasp attached, its port, then its serial
// number where it has one; with --probe the chip each one sees after " - ".
int ListProgrammers(const CliOptions& options, const CAVRChipArray& chips, std::FILE* out, std::FILE* err);

// The port a command uses: --port, else the program's setting ("" = the
// first USBasp found).
std::string ChosenPort(const CliOptions& options);

// CLI_OK when a USBasp answers to `port` (or no port is chosen); else says on
// `err` which port is empty and what is attached, and gives CLI_TASK_FAILED.
int CheckChosenProgrammer(const std::string& port, std::FILE* err);
