#pragma once

#include <mutex>

#include <vector>

#include "programmer/ProgrammerPorts.h"

struct usb_device;
struct usb_dev_handle;

// Opens `dev` when it is a USBasp (vendor, product and product string) and
// describes it in `found`; null otherwise.
usb_dev_handle* OpenUSBasp(struct usb_device* dev, ProgrammerPort& found);

// Every USBasp on the bus, in bus order.
std::vector<ProgrammerPort> FindProgrammers();

// libusb 0.1 keeps one list of buses and devices for the whole process, and
// every search rebuilds it: one thread at a time may search, open or close.
std::mutex& UsbBusMutex();
