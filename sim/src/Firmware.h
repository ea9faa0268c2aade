#pragma once

#include <cstdint>
#include <vector>

#include "Extensions.h"
#include "Faults.h"
#include "Target.h"

namespace usbasp_sim
{

// USBasp request numbers, standard firmware and extensions.
enum RequestNumber : int
{
    kConnect = 1,
    kDisconnect = 2,
    kTransmit = 3,
    kReadFlash = 4,
    kEnableProg = 5,
    kWriteFlash = 6,
    kReadEeprom = 7,
    kWriteEeprom = 8,
    kSetLongAddress = 9,
    kSetIspSck = 10,
    kGetCapabilities = 127,
    kUartStart = 0x40,
    kUartStop = 0x41,
    kUartSend = 0x42,
    kUartWaiting = 0x43,
    kUartRead = 0x44,
    kMpuStart = 0x46,
    kMpuReadings = 0x47,
};

struct Setup
{
    int request = 0;
    int value = 0;
    int index = 0;
    int length = 0;
    // Bytes of the data stage that reach the firmware (out: fewer than
    // length when the device stalls part way).
    int dataBytes = 0;
};

struct Reply
{
    std::vector<uint8_t> data;      // answer of a device-to-host request
    std::vector<double> packetWork; // microseconds of work per data packet
    bool memoryChanged = false;
    // The USB driver never answers the data stage: a read whose length has
    // the low byte 255, its "no message" value.
    bool noAnswer = false;
};

// What the peripherals behind the programmer are.
struct Wiring
{
    Target& target;
    UartBridge& uart;
    Accelerometer& accel;
    Faults& faults;
    double nowUs = 0; // the chip's clock when the request arrives
};

// The programmer's firmware: turns vendor requests into ISP instructions.
class Firmware
{
public:
    // out: the data stage of a host-to-device request (length bytes), or null.
    Reply Handle(const Setup& setup, const uint8_t* out, Wiring wiring);

private:
    bool ClockTooFast(const Wiring& w) const;
    void Spi(Wiring& w, const uint8_t in[4], uint8_t answer[4], int byteIndex);
    void Wait(double us, int byteIndex);
    void SelectExtended(Wiring& w, int byteIndex);
    // The firmware's page flush: page write, then a fixed wait when the last
    // byte is 0xFF, else data polling of that byte.
    void Commit(Wiring& w, uint8_t lastByte, int byteIndex);
    uint8_t ReadFlashByte(Wiring& w, int byteIndex);
    uint8_t EnableProgramming(Wiring& w);
    void HandleExtension(const Setup& setup, const uint8_t* out, int writeLength, Wiring& w);

    Reply m_reply;
    uint32_t m_address = 0;
    bool m_longAddress = false;
    int m_sckOption = 0;
    double m_clockHz = 375000;
    int m_extendedSent = -1;
    double m_clockUs = 0; // the chip's clock while the request is handled
    int m_pageSize = 0;
    uint8_t m_pageCounter = 0; // one byte wide, as in the firmware
    uint32_t m_noise = 1;
    // The low fuse as the chip latched it when it last entered programming
    // mode (-1: not yet): a new clock fuse takes effect only from then.
    int m_latchedLowFuse = -1;
};

}
