#include "programmer/ProgrammerSearch.h"

#include <cstring>
#include <string>

#include <usb.h>

namespace
{
constexpr int kVendorId = 0x16C0;
constexpr int kProductId = 0x05DC;
constexpr char kProductString[] = "USBasp";
constexpr int kProductStringIndex = 2;

// A serial number string, "" when the device has none or it cannot be read.
std::string SerialOf(usb_dev_handle* handle, const struct usb_device* dev)
{
    if (dev->descriptor.iSerialNumber == 0)
        return "";
    char text[256] = {};
    if (usb_get_string_simple(handle, dev->descriptor.iSerialNumber, text, sizeof text) <= 0)
        return "";
    return text;
}
}

usb_dev_handle* OpenUSBasp(struct usb_device* dev, ProgrammerPort& found)
{
    if (dev->descriptor.idVendor != kVendorId || dev->descriptor.idProduct != kProductId)
        return nullptr;
    usb_dev_handle* handle = usb_open(dev);
    if (!handle)
        return nullptr;
    char product[256] = {};
    if (usb_get_string_simple(handle, kProductStringIndex, product, sizeof product) < 0 ||
        std::strcmp(product, kProductString) != 0)
    {
        usb_close(handle);
        return nullptr;
    }
    found.port = std::string("usb:") + (dev->bus ? dev->bus->dirname : "") + ":" + dev->filename;
    found.serial = SerialOf(handle, dev);
    return handle;
}

std::mutex& UsbBusMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<ProgrammerPort> FindProgrammers()
{
    std::lock_guard<std::mutex> lock(UsbBusMutex());
    usb_init();
    usb_find_busses();
    usb_find_devices();
    std::vector<ProgrammerPort> found;
    for (usb_bus* bus = usb_get_busses(); bus; bus = bus->next)
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
        {
            ProgrammerPort programmer;
            if (usb_dev_handle* handle = OpenUSBasp(dev, programmer))
            {
                usb_close(handle);
                found.push_back(programmer);
            }
        }
    return found;
}
