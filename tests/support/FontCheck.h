#pragma once

// Whether fontconfig knows a font family. Label widths are measured in the
// font the windows would use, so a missing font gives wrong measurements
// rather than an error; tests that measure text check for their font first.

#include <string>

#include "support/Shell.h"

namespace testenv
{
// Empty when `family` is installed, else what to install (the Debian package
// `package`, or fontconfig itself when fc-list is missing).
inline std::string MissingFont(const std::string& family, const std::string& package)
{
    std::string families;
    if (RunCapturingOutput("fc-list : family 2>/dev/null", families) != 0)
        return "fc-list failed: install fontconfig";
    // One line per font, comma-separated family names.
    size_t start = 0;
    while (start < families.size())
    {
        size_t end = families.find('\n', start);
        if (end == std::string::npos)
            end = families.size();
        const std::string line = families.substr(start, end - start);
        size_t nameStart = 0;
        while (nameStart <= line.size())
        {
            size_t nameEnd = line.find(',', nameStart);
            if (nameEnd == std::string::npos)
                nameEnd = line.size();
            if (line.compare(nameStart, nameEnd - nameStart, family) == 0)
                return "";
            nameStart = nameEnd + 1;
        }
        start = end + 1;
    }
    return "font \"" + family + "\" not found: install " + package;
}
}
