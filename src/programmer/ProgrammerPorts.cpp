#include "programmer/ProgrammerPorts.h"

#include <cstring>

namespace
{
constexpr char kPrefix[] = "usb:";

bool Digits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// libusb names buses and devices with zero-padded numbers ("001"); a port
// written "usb:1:2" means the same ones.
bool SameNumber(const std::string& wanted, const std::string& actual)
{
    if (wanted == actual)
        return true;
    if (!Digits(wanted) || !Digits(actual))
        return false;
    const auto strip = [](const std::string& s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string("0") : s.substr(first);
    };
    return strip(wanted) == strip(actual);
}
}

bool ParsePort(const std::string& text, PortChoice& choice)
{
    choice = PortChoice();
    if (text.empty() || text == "usb")
        return true;
    if (text.compare(0, std::strlen(kPrefix), kPrefix) != 0)
        return false;
    const std::string rest = text.substr(std::strlen(kPrefix));
    const auto colon = rest.find(':');
    if (colon == std::string::npos)
    {
        if (rest.empty())
            return false;
        choice.kind = PortChoice::Serial;
        choice.serial = rest;
        return true;
    }
    choice.bus = rest.substr(0, colon);
    choice.device = rest.substr(colon + 1);
    if (!Digits(choice.bus) || !Digits(choice.device))
        return false;
    choice.kind = PortChoice::BusDevice;
    return true;
}

bool PortMatches(const PortChoice& choice, const ProgrammerPort& programmer)
{
    switch (choice.kind)
    {
    case PortChoice::First:
        return true;
    case PortChoice::Serial:
        return !programmer.serial.empty() && programmer.serial == choice.serial;
    case PortChoice::BusDevice:
        break;
    }
    PortChoice own;
    return ParsePort(programmer.port, own) && own.kind == PortChoice::BusDevice &&
           SameNumber(choice.bus, own.bus) && SameNumber(choice.device, own.device);
}

std::string PortToRemember(const ProgrammerPort& programmer)
{
    return programmer.serial.empty() ? programmer.port : kPrefix + programmer.serial;
}

std::string DescribeProgrammers(const std::vector<ProgrammerPort>& programmers)
{
    if (programmers.empty())
        return "none";
    std::string text;
    for (const ProgrammerPort& p : programmers)
        text += (text.empty() ? "" : ", ") + p.port + (p.serial.empty() ? "" : " " + p.serial);
    return text;
}
