#pragma once

#include <cstdint>
#include <vector>

#include "programmer/ArduinoBootloader.h"

// The STK500v2 bootloader of the ATmega2560 boards on a serial port: the
// framed messages (sequence number and checksum) of the STK500v2 protocol,
// with the Arduino bootloader's rules otherwise (pages erased as written,
// no fuses or lock, the boot section kept).
class WiringBootloader : public ArduinoBootloader
{
public:
    std::string Name() const override { return "STK500v2 bootloader"; }

    bool EnterProgramming() override;
    bool LeaveProgramming() override;
    bool ReadSignature(uint32_t* signature) override;
    bool ReadFlash(uint32_t address, uint8_t* buffer, int length) override;
    bool WritePages(uint32_t address, const uint8_t* data, int length, int pageSize) override;

protected:
    bool Sync() override;
    bool Identify() override;
    bool EEPROMBlock(bool write, uint32_t address, uint8_t* data, uint32_t length) override;

private:
    // One message and its answer, which must echo the command and say OK;
    // `answer` gets the answer's body. A timeout given makes it a quiet try;
    // `extraMs` is time the bootloader works before it answers.
    bool Message(const char* operation, const std::vector<uint8_t>& body, std::vector<uint8_t>* answer = nullptr,
                 int timeoutMs = 0, int extraMs = 0);
    bool LoadAddress(uint32_t byteAddress, bool eeprom = false);
    bool ReadBlocks(uint8_t command, uint32_t address, uint8_t* buffer, uint32_t length);

    uint8_t m_sequence = 0;
};
