#pragma once

#include <vector>

namespace usbasp_sim
{

// Modelled duration of one control transfer on a low-speed USB device whose
// firmware works while it handles each 8-byte packet.
constexpr double kTransferUs = 2000.0;   // A: setup and status stages, frame waits
constexpr double kPacketUs = 330.0;      // B: one data packet when the device keeps up
constexpr double kReturnUs = 400.0;      // R: extra wait once the device was busy
constexpr double kPageCommitUs = 4500.0; // flash page write
constexpr double kEepromByteUs = 9600.0; // EEPROM byte write

// packetWork[i]: microseconds the device worked on packet i; dataBytes: the
// length of the data stage.
double TransferUs(const std::vector<double>& packetWork, int dataBytes);

// ISP clock in Hz for a SETISPSCK option.
double IspClockHz(int option);

}
