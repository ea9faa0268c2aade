#include "Faults.h"

#include <cstdlib>
#include <sstream>

#include "Parts.h"

namespace usbasp_sim
{
namespace
{
// slow-target: a chip running from its factory clock, 1 MHz.
constexpr double kSlowTargetHz = 1e6;

bool ParseCount(const std::string& text, long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}
}

bool ParseFaults(const std::string& text, Faults& faults, std::string& error)
{
    Faults parsed;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ','))
    {
        item = Trim(item);
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string arg = eq == std::string::npos ? "" : item.substr(eq + 1);
        const bool hasArg = eq != std::string::npos;
        long count = 0;
        if (name == "no-device" && !hasArg)
            parsed.noDevice = true;
        else if (name == "wrong-product" && !hasArg)
            parsed.wrongProduct = true;
        else if (name == "open-fails" && !hasArg)
            parsed.openFails = true;
        else if (name == "no-target" && !hasArg)
            parsed.noTarget = true;
        else if (name == "no-extensions" && !hasArg)
            parsed.noExtensions = true;
        else if (name == "no-long-writes" && !hasArg)
            parsed.noLongWrites = true;
        else if (name == "slow-target" && !hasArg)
            parsed.targetClockHz = kSlowTargetHz;
        else if (name == "target-clock" && arg == "fuses")
            parsed.targetClockFromFuses = true;
        else if (name == "target-clock" && ParseCount(arg, count) && count > 0)
            parsed.targetClockHz = static_cast<double>(count);
        else if (name == "erase-time" && ParseCount(arg, count) && count > 0)
            parsed.eraseUs = static_cast<double>(count);
        else if (name == "enable-fails" && ParseCount(arg, count))
            parsed.enableFails = static_cast<int>(count);
        else if (name == "swap-boards" && ParseCount(arg, count) && count > 0)
            parsed.swapBoards = static_cast<int>(count);
        else if (name == "unplug-after" && ParseCount(arg, count))
            parsed.unplugAfter = count;
        else if (name == "wrong-chip" && FindPart(arg))
            parsed.wrongChip = FindPart(arg)->name;
        else
        {
            error = "unknown or malformed fault \"" + item + "\"";
            return false;
        }
    }
    faults = parsed;
    return true;
}

}
