#pragma once

// Other programs run from tests through the shell.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testenv
{
// Whether the program is on the PATH; tests that need it skip without it.
inline bool HaveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// avrdude's part list, which avrdude needs for any part and some tests read.
inline const char* const kAvrdudeConf = "/etc/avrdude.conf";

// What is missing for avrdude to referee on this machine; empty when nothing.
inline std::string AvrdudeMissing()
{
    if (!HaveTool("avrdude"))
        return "avrdude is not installed (package avrdude)";
    if (access(kAvrdudeConf, R_OK) != 0)
        return std::string(kAvrdudeConf) + " is missing (package avrdude)";
    return std::string();
}

// Runs the command and collects what it writes to standard output into
// `output`; returns its pclose() status, or -1 when it could not start.
inline int RunCapturingOutput(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return pclose(pipe);
}
}
