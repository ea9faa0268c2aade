#pragma once

#include <cstdio>

#include "CliOptions.h"

// The console front end's commands for the programmer's extensions: the UART
// bridge (`uart`) and the MPU6050 readout (`mpu6050`). They need no chip
// database. Results go to `out`, a failure ends with a one-line reason on
// `err`; the exit status follows CliStatus.
int RunUartCommand(const CliOptions& options, std::FILE* out, std::FILE* err);
int RunMpu6050Command(const CliOptions& options, std::FILE* out, std::FILE* err);
