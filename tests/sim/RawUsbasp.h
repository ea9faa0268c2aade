#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <usb.h>

#include "usbasp_sim/Sim.h"

// Talks to the virtual programmer request by request, as a host would.
class RawUsbasp
{
public:
    RawUsbasp()
    {
        usb_init();
        usb_find_busses();
        usb_find_devices();
        for (usb_bus* bus = usb_get_busses(); bus && !m_handle; bus = bus->next)
            for (struct usb_device* dev = bus->devices; dev && !m_handle; dev = dev->next)
                m_handle = usb_open(dev);
    }
    // The device at this place in bus order (0 = the first).
    explicit RawUsbasp(int place)
    {
        usb_init();
        usb_find_busses();
        usb_find_devices();
        for (usb_bus* bus = usb_get_busses(); bus && !m_handle; bus = bus->next)
            for (struct usb_device* dev = bus->devices; dev && !m_handle; dev = dev->next)
                if (place-- == 0)
                    m_handle = usb_open(dev);
    }
    ~RawUsbasp()
    {
        if (m_handle)
            usb_close(m_handle);
    }
    RawUsbasp(const RawUsbasp&) = delete;
    RawUsbasp& operator=(const RawUsbasp&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }

    // Device-to-host request; returns the answer, or fails the test.
    std::vector<uint8_t> In(int request, int value = 0, int index = 0, int length = 0, int timeout = 1000)
    {
        std::vector<uint8_t> buffer(length > 0 ? length : 1);
        m_lastResult = usb_control_msg(m_handle, 0xC0, request, value, index, reinterpret_cast<char*>(buffer.data()),
                                       length, timeout);
        buffer.resize(m_lastResult > 0 ? m_lastResult : 0);
        return buffer;
    }

    int Out(int request, const std::vector<uint8_t>& data, int value = 0, int index = 0)
    {
        std::vector<uint8_t> copy = data;
        m_lastResult = usb_control_msg(m_handle, 0x40, request, value, index, reinterpret_cast<char*>(copy.data()),
                                       static_cast<int>(copy.size()), 1000);
        return m_lastResult;
    }

    // The four instruction bytes through TRANSMIT; returns the fourth answer byte.
    uint8_t Transmit(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3)
    {
        const auto a = In(3, c0 | c1 << 8, c2 | c3 << 8, 4);
        return a.size() == 4 ? a[3] : 0;
    }

    // CONNECT and ENABLEPROG; true when the chip is in programming mode.
    bool Enter()
    {
        In(1);
        const auto a = In(5, 0, 0, 1);
        return a.size() == 1 && a[0] == 0;
    }

    int LastResult() const { return m_lastResult; }

    // The device's serial number string; "" when it has none.
    std::string Serial()
    {
        const int index = usb_device(m_handle)->descriptor.iSerialNumber;
        char text[64] = {};
        return index != 0 && usb_get_string_simple(m_handle, index, text, sizeof text) > 0 ? text : "";
    }

    uint32_t Signature()
    {
        uint32_t s = 0;
        for (int i = 0; i < 3; ++i)
            s |= static_cast<uint32_t>(Transmit(0x30, 0, static_cast<uint8_t>(i), 0)) << (8 * i);
        return s;
    }

private:
    usb_dev_handle* m_handle = nullptr;
    int m_lastResult = 0;
};

// Sets the simulator back to a fresh bus for each test.
#include <gtest/gtest.h>
class SimTest : public testing::Test
{
protected:
    void SetUp() override { usbasp_sim::Reset(); }
};

inline std::vector<uint8_t> Bytes(size_t n, uint8_t first, uint8_t step = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(first + i * step);
    return v;
}
