#pragma once

// The vendor control requests the USBasp firmware answers, with the request
// types they travel in.
namespace usbasp
{
constexpr int kTypeIn = 0xC0;  // vendor, device, device-to-host
constexpr int kTypeOut = 0x40; // vendor, device, host-to-device

enum Request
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
    kUartGetWaiting = 0x43,
    kUartRead = 0x44,
    kMpuStart = 0x46,
    kMpuReadings = 0x47,
};
}
