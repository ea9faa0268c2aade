#pragma once

#include <string>
#include <vector>

// One USBasp on the bus: its port "usb:BUS:DEV" (the bus's and the device's
// names as libusb reports them) and its serial number string, "" when the
// firmware has none.
struct ProgrammerPort
{
    std::string port;
    std::string serial;
};

// How a port text chooses a programmer: "" or "usb" the first one found,
// "usb:BUS:DEV" by bus and device, "usb:SERIAL" by serial number string.
struct PortChoice
{
    enum Kind { First, BusDevice, Serial } kind = First;
    std::string bus, device, serial;
};

// False for a text that is none of the forms above.
bool ParsePort(const std::string& text, PortChoice& choice);

bool PortMatches(const PortChoice& choice, const ProgrammerPort& programmer);

// The text that chooses this programmer again later: by serial number where
// it has one (it survives replugging), else by port.
std::string PortToRemember(const ProgrammerPort& programmer);


// "usb:001:002 SIM1, usb:001:003", or "none" for an empty list.
std::string DescribeProgrammers(const std::vector<ProgrammerPort>& programmers);
