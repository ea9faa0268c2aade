#pragma once

// Other programs run from tests through the shell.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testenv
{
// Whether the program is on the PATH; tests that need it skip without it.
inline bool HaveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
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
