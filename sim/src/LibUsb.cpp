// The libusb 0.1 API over the virtual bus.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Context.h"
#include "Timing.h"

using namespace usbasp_sim;

struct usb_dev_handle
{
    struct usb_device* device;
    int index; // in the device list
};

struct usb_bus* usb_busses = nullptr;

namespace
{
constexpr uint16_t kDeviceRelease = 0x0104;
constexpr int kUsbTypeMask = 0x60;
constexpr int kUsbTypeVendor = 0x40;
constexpr int kUsbDirIn = 0x80;
constexpr size_t kMaxLoggedRequests = size_t(1) << 14;
constexpr int kMaxControlData = 4096;
// The most data bytes a programmer with the fault no-long-writes takes.
constexpr int kMaxShortWrite = 254;

int Fail(Context& c, int error)
{
    // Also reached without the bus held (the calls that only check their
    // arguments).
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    c.lastError = std::strerror(-error);
    return error;
}

int DeviceIndex(const struct usb_device* dev)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(dev->dev)) - 1;
}

std::string ProductString(Context& c, int index)
{
    return c.UnitOf(index).faults.wrongProduct ? "USBasp2" : c.devices[index].productString;
}

void BuildBus(Context& c)
{
    auto view = std::make_unique<BusView>();
    view->altsetting.bLength = USB_DT_INTERFACE_SIZE;
    view->altsetting.bDescriptorType = USB_DT_INTERFACE;
    view->interface.altsetting = &view->altsetting;
    view->interface.num_altsetting = 1;
    view->config.bLength = USB_DT_CONFIG_SIZE;
    view->config.bDescriptorType = USB_DT_CONFIG;
    view->config.wTotalLength = USB_DT_CONFIG_SIZE + USB_DT_INTERFACE_SIZE;
    view->config.bNumInterfaces = 1;
    view->config.bConfigurationValue = 1;
    view->config.bmAttributes = 0x80;
    view->config.MaxPower = 50;
    view->config.interface = &view->interface;

    std::vector<int> busNumbers;
    for (const VirtualDevice& d : c.devices)
        busNumbers.push_back(d.bus);
    if (busNumbers.empty())
        busNumbers.push_back(1);
    std::sort(busNumbers.begin(), busNumbers.end());
    busNumbers.erase(std::unique(busNumbers.begin(), busNumbers.end()), busNumbers.end());

    usb_bus* previousBus = nullptr;
    for (int number : busNumbers)
    {
        auto bus = std::make_unique<usb_bus>();
        std::memset(bus.get(), 0, sizeof(usb_bus));
        std::snprintf(bus->dirname, sizeof bus->dirname, "%03d", number);
        bus->location = number;
        bus->prev = previousBus;
        if (previousBus)
            previousBus->next = bus.get();
        struct usb_device* previousDevice = nullptr;
        int devnum = 1;
        for (size_t i = 0; i < c.devices.size(); ++i)
        {
            const VirtualDevice& device = c.devices[i];
            if (device.bus != number || c.UnitOf(i).faults.noDevice)
                continue;
            auto dev = std::make_unique<struct usb_device>();
            std::memset(dev.get(), 0, sizeof(struct usb_device));
            ++devnum;
            std::snprintf(dev->filename, sizeof dev->filename, "%03d", devnum);
            dev->devnum = static_cast<uint8_t>(devnum);
            dev->bus = bus.get();
            dev->dev = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
            usb_device_descriptor& d = dev->descriptor;
            d.bLength = USB_DT_DEVICE_SIZE;
            d.bDescriptorType = USB_DT_DEVICE;
            d.bcdUSB = 0x0110;
            d.bDeviceClass = 0xFF;
            d.bMaxPacketSize0 = 8;
            d.idVendor = device.vendor;
            d.idProduct = device.product;
            d.bcdDevice = kDeviceRelease;
            d.iManufacturer = 1;
            d.iProduct = 2;
            d.iSerialNumber = device.serial.empty() ? 0 : 3;
            d.bNumConfigurations = 1;
            dev->config = &view->config;
            dev->prev = previousDevice;
            if (previousDevice)
                previousDevice->next = dev.get();
            else
                bus->devices = dev.get();
            previousDevice = dev.get();
            view->devices.push_back(std::move(dev));
        }
        previousBus = bus.get();
        view->buses.push_back(std::move(bus));
    }
    usb_busses = view->buses.front().get();
    c.views.push_back(std::move(view));
    c.busChanged = false;
}

// Builds the libusb view again when the bus changed; returns the new view,
// or null when nothing changed.
const BusView* RefreshBus()
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    if (!c.busChanged && usb_busses)
        return nullptr;
    BuildBus(c);
    return c.views.back().get();
}

// String descriptor number index as raw bytes (UTF-16LE), empty if none.
std::vector<uint8_t> StringDescriptor(Context& c, int device, int index)
{
    if (index == 0)
        return {4, USB_DT_STRING, 0x09, 0x04};
    std::string text;
    if (index == 1)
        text = c.devices[device].manufacturer;
    else if (index == 2)
        text = ProductString(c, device);
    else if (index == 3 && !c.devices[device].serial.empty())
        text = c.devices[device].serial;
    else
        return {};
    std::vector<uint8_t> bytes{static_cast<uint8_t>(2 + 2 * text.size()), USB_DT_STRING};
    for (char ch : text)
    {
        bytes.push_back(static_cast<uint8_t>(ch));
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<uint8_t> DeviceDescriptor(const struct usb_device* dev)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&dev->descriptor);
    return std::vector<uint8_t>(p, p + USB_DT_DEVICE_SIZE);
}

// The first n bytes of an answer into the caller's buffer. A transfer without
// data may come with no buffer and have no answer: nothing is copied then.
void CopyOut(char* to, const std::vector<uint8_t>& from, size_t n)
{
    if (n > 0)
        std::memcpy(to, from.data(), n);
}

bool Valid(Context& c, usb_dev_handle* h)
{
    return h && h->index >= 0 && h->index < static_cast<int>(c.devices.size());
}

// Standard requests: descriptors only; the rest succeed without data.
int StandardRequest(Context& c, usb_dev_handle* h, int requesttype, int request, int value, char* bytes, int size)
{
    if (!(requesttype & kUsbDirIn) || request != USB_REQ_GET_DESCRIPTOR)
        return 0;
    std::vector<uint8_t> d;
    if ((value >> 8) == USB_DT_DEVICE)
        d = DeviceDescriptor(h->device);
    else if ((value >> 8) == USB_DT_STRING)
        d = StringDescriptor(c, h->index, value & 0xFF);
    if (d.empty())
        return Fail(c, -EPIPE);
    const int n = std::min<int>(size, d.size());
    CopyOut(bytes, d, n);
    return n;
}
}

extern "C" {

void usb_init(void)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Ctx();
}

void usb_set_debug(int)
{
}

int usb_find_busses(void)
{
    const BusView* view = RefreshBus();
    return view ? static_cast<int>(view->buses.size()) : 0;
}

int usb_find_devices(void)
{
    const BusView* view = RefreshBus();
    return view ? static_cast<int>(view->devices.size()) : 0;
}

struct usb_bus* usb_get_busses(void)
{
    return usb_busses;
}

usb_dev_handle* usb_open(struct usb_device* dev)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    const int index = dev ? DeviceIndex(dev) : -1;
    if (index < 0 || index >= static_cast<int>(c.devices.size()) || c.UnitOf(index).faults.noDevice)
    {
        Fail(c, -ENODEV);
        return nullptr;
    }
    if (c.UnitOf(index).faults.openFails || c.devices[index].openFails)
    {
        Fail(c, -EACCES);
        return nullptr;
    }
    ReloadIfChangedElsewhere(c.UnitOf(index));
    ++c.openHandles;
    return new usb_dev_handle{dev, index};
}

int usb_close(usb_dev_handle* dev)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    if (!dev)
        return Fail(c, -EINVAL);
    if (Valid(c, dev))
        SaveIfDirty(c.UnitOf(dev->index));
    --c.openHandles;
    delete dev;
    return 0;
}

struct usb_device* usb_device(usb_dev_handle* dev)
{
    return dev ? dev->device : nullptr;
}

int usb_get_string(usb_dev_handle* dev, int index, int, char* buf, size_t buflen)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    if (!Valid(c, dev))
        return Fail(c, -ENODEV);
    const std::vector<uint8_t> d = StringDescriptor(c, dev->index, index);
    if (d.empty())
        return Fail(c, -EPIPE);
    const size_t n = std::min(buflen, d.size());
    CopyOut(buf, d, n);
    return static_cast<int>(n);
}

int usb_get_string_simple(usb_dev_handle* dev, int index, char* buf, size_t buflen)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    if (!Valid(c, dev) || buflen == 0)
        return Fail(c, -EINVAL);
    const std::vector<uint8_t> d = StringDescriptor(c, dev->index, index);
    if (index == 0 || d.empty())
        return Fail(c, -EPIPE);
    size_t n = 0;
    for (size_t i = 2; i + 1 < d.size() && n + 1 < buflen; i += 2)
        buf[n++] = d[i + 1] == 0 && d[i] < 0x80 ? static_cast<char>(d[i]) : '?';
    buf[n] = '\0';
    return static_cast<int>(n);
}

int usb_get_descriptor(usb_dev_handle* udev, unsigned char type, unsigned char index, void* buf, int size)
{
    return usb_control_msg(udev, USB_ENDPOINT_IN, USB_REQ_GET_DESCRIPTOR, (type << 8) | index, 0,
                           static_cast<char*>(buf), size, 1000);
}

int usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value, int index, char* bytes,
                    int size, int timeout)
{
    std::unique_lock<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    if (!Valid(c, dev))
        return Fail(c, -ENODEV);
    // Linux's usbfs refuses a control transfer of more than a page of data.
    if (size < 0 || (size > 0 && !bytes) || size > kMaxControlData)
        return Fail(c, -EINVAL);
    const bool in = (requesttype & kUsbDirIn) != 0;
    if ((requesttype & kUsbTypeMask) != kUsbTypeVendor)
        return StandardRequest(c, dev, requesttype, request, value & 0xFFFF, bytes, size);

    Request record;
    record.device = dev->index;
    record.requestType = requesttype;
    record.request = request;
    record.value = value & 0xFFFF;
    record.index = index & 0xFFFF;
    record.length = size;
    record.timeout = timeout;
    record.thread = std::this_thread::get_id();
    Unit& unit = c.UnitOf(dev->index);
    ++unit.requestCount;

    Reply reply;
    // Time the host spends on this request, and how far the chip's clock
    // runs on (further when the host gives up before the firmware is done).
    double hostUs = 0;
    double chipUs = 0;
    if (unit.faults.unplugAfter >= 0 && unit.requestCount > unit.faults.unplugAfter)
    {
        record.result = Fail(c, -ENODEV);
    }
    else
    {
        // A transfer from another thread may come while one is still being
        // slept: the chip's clock never runs backwards. The firmware's work
        // on a request the host gave up is in the chip's clock already; what
        // is left of it when this one comes delays it.
        const double gapUs =
            unit.clockRunning
                ? std::max(0.0, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now()
                                                                          - unit.lastTransferEnd)
                                    .count())
                : 0.0;
        const double waitUs = std::max(0.0, unit.firmwareBusyUs - gapUs);
        unit.chipClockUs += std::max(0.0, gapUs - unit.firmwareBusyUs);
        unit.firmwareBusyUs = 0;
        // The host's time-out (0: none) counts from the request's start.
        const double limitUs = timeout > 0 ? timeout * 1000.0 : 0.0;
        if (limitUs > 0 && waitUs >= limitUs)
        {
            // The firmware was busy all along: the request never reached it.
            record.result = Fail(c, -ETIMEDOUT);
            hostUs = limitUs;
            unit.firmwareBusyUs = waitUs - limitUs;
        }
        else
        {
            const int delivered =
                !in && unit.faults.noLongWrites && size > kMaxShortWrite ? kMaxShortWrite : size;
            Setup setup{request & 0xFF, record.value, record.index, size & 0xFFFF, in ? 0 : delivered};
            if (!in)
                record.data.assign(bytes, bytes + size);
            const auto* out = in ? nullptr : reinterpret_cast<const uint8_t*>(record.data.data());
            unit.target->SetEraseUs(unit.faults.eraseUs);
            // A swapped-out board leaves the socket empty for a few polls. The
            // faults are the unit's own otherwise: the firmware counts some down.
            Faults emptySocket = unit.faults;
            emptySocket.noTarget = true;
            Faults& faults = unit.emptyPolls > 0 ? emptySocket : unit.faults;
            if (unit.emptyPolls > 0 && (request & 0xFF) == kEnableProg && --unit.emptyPolls == 0)
                NewBoard(unit);
            StepBoard(c, unit);
            reply = c.firmware[dev->index].Handle(setup, out,
                                                  Wiring{*unit.target, c.uart, c.accel, faults, unit.chipClockUs});
            if (reply.memoryChanged && unit.emptyPolls == 0)
                unit.boardWritten = true;
            if ((request & 0xFF) == kDisconnect && unit.faults.swapBoards > 0 && unit.boardWritten)
            {
                unit.emptyPolls = unit.faults.swapBoards;
                unit.boardWritten = false;
            }
            const auto canned = c.cannedReplies.find(request & 0xFF);
            if (canned != c.cannedReplies.end())
            {
                reply.data = canned->second;
                reply.noAnswer = false;
            }
            int result = size;
            if (in)
                result = std::min<int>(size, reply.data.size());
            const int dataBytes = in ? result : delivered;
            chipUs = TransferUs(reply.packetWork, dataBytes);
            if (reply.noAnswer)
            {
                // The device takes the setup and then answers every data
                // packet with NAK: the host waits until its time-out.
                record.result = Fail(c, -ETIMEDOUT);
                hostUs = limitUs > 0 ? limitUs : waitUs + chipUs;
                chipUs = hostUs - waitUs;
            }
            else if (limitUs > 0 && waitUs + chipUs > limitUs)
            {
                // The firmware answers after the host stopped waiting; it
                // finishes its work all the same.
                record.result = Fail(c, -ETIMEDOUT);
                hostUs = limitUs;
                unit.firmwareBusyUs = waitUs + chipUs - limitUs;
            }
            else if (delivered < size)
            {
                // The device stalls the data stage once it takes no more.
                record.result = Fail(c, -EPIPE);
                hostUs = waitUs + chipUs;
            }
            else
            {
                if (in)
                {
                    CopyOut(bytes, reply.data, result);
                    record.data.assign(reply.data.begin(), reply.data.begin() + result);
                }
                record.result = result;
                hostUs = waitUs + chipUs;
            }
        }
        record.modelledUs = hostUs;
    }

    for (Counters* k : {&c.stats.total, &c.stats.requests[request & 0xFF]})
    {
        ++k->transfers;
        if (record.result > 0)
            (in ? k->bytesIn : k->bytesOut) += record.result;
        k->modelledUs += record.modelledUs;
    }
    const int result = record.result;
    const double us = record.modelledUs;
    // Tests look at the transfers of a task or two; a tool left polling for
    // hours must not make the log grow without end, so the older half goes.
    if (c.log.size() >= kMaxLoggedRequests)
        c.log.erase(c.log.begin(), c.log.begin() + kMaxLoggedRequests / 2);
    c.log.push_back(std::move(record));
    if (reply.memoryChanged)
        MemoryChanged(unit);
    StepBoard(c, unit);
    if (request == kDisconnect)
        SaveIfDirty(unit);
    // The chip's clock runs on from the transfer's modelled end.
    const auto duration = std::chrono::microseconds(static_cast<long long>(us));
    const bool sleep = unit.sleeping && us > 0;
    unit.chipClockUs += chipUs;
    unit.lastTransferEnd = std::chrono::steady_clock::now() + (sleep ? duration : duration.zero());
    unit.clockRunning = true;
    // The modelled time is slept without the bus: a test looking into the
    // chip from another thread meanwhile does not wait for it.
    lock.unlock();
    if (sleep)
        std::this_thread::sleep_for(duration);
    return result;
}

int usb_bulk_write(usb_dev_handle*, int, const char*, int, int)
{
    return Fail(Ctx(), -EPIPE);
}

int usb_bulk_read(usb_dev_handle*, int, char*, int, int)
{
    return Fail(Ctx(), -EPIPE);
}

int usb_interrupt_write(usb_dev_handle*, int, const char*, int, int)
{
    return Fail(Ctx(), -EPIPE);
}

int usb_interrupt_read(usb_dev_handle*, int, char*, int, int)
{
    return Fail(Ctx(), -EPIPE);
}

int usb_set_configuration(usb_dev_handle* dev, int)
{
    return dev ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_claim_interface(usb_dev_handle* dev, int interface)
{
    return dev && interface == 0 ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_release_interface(usb_dev_handle* dev, int interface)
{
    return dev && interface == 0 ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_set_altinterface(usb_dev_handle* dev, int alternate)
{
    return dev && alternate == 0 ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_resetep(usb_dev_handle* dev, unsigned int)
{
    return dev ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_clear_halt(usb_dev_handle* dev, unsigned int)
{
    return dev ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_reset(usb_dev_handle* dev)
{
    return dev ? 0 : Fail(Ctx(), -EINVAL);
}

int usb_get_driver_np(usb_dev_handle*, int, char*, unsigned int)
{
    return Fail(Ctx(), -ENODATA);
}

int usb_detach_kernel_driver_np(usb_dev_handle*, int)
{
    return Fail(Ctx(), -ENODATA);
}

char* usb_strerror(void)
{
    static char text[256];
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    std::snprintf(text, sizeof text, "%s", Ctx().lastError.c_str());
    return text;
}

}
