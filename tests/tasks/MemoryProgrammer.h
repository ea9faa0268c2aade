#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "programmer/Programmer.h"

// A programmer that keeps its chip in memory: the engine's steps without a
// wire. Flash programming only clears bits until the next erase, as on the
// chip; every call is counted, so a test sees what was touched.
class MemoryProgrammer : public Programmer
{
public:
    MemoryProgrammer(uint32_t signature, uint32_t flashSize, uint32_t eepromSize)
        : signature(signature), flash(flashSize, 0xFF), eeprom(eepromSize, 0xFF)
    {
    }

    std::string name = "Memory";
    ProgrammerAbilities abilities = [] {
        ProgrammerAbilities a;
        a.readBlock = 254;
        a.writeBlock = 4096;
        return a;
    }();
    uint32_t signature;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> eeprom;
    uint8_t fuses[4] = {0x62, 0xD9, 0xFF, 0xFF}; // low, high, extended, lock
    uint32_t calibration = 0x9A;
    bool present = true; // a board on the port

    int opens = 0;
    int clockRequests = 0;
    int changes = 0; // erases and writes of any memory
    uint32_t longestRead = 0;

    std::string Name() const override { return name; }
    ProgrammerAbilities Abilities() const override { return abilities; }
    void SetPort(const std::string& p) override { port = p; }
    const std::string& Port() const override { return port; }
    bool Open() override
    {
        ++opens;
        open = present;
        return open;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    int LastResult() const override { return 0; }
    bool EnterProgramming() override { return open; }
    bool LeaveProgramming() override { return open; }
    bool ReadSignature(uint32_t* value) override
    {
        *value = signature;
        return open;
    }
    bool ChipErase(uint32_t, bool) override
    {
        ++changes;
        std::fill(flash.begin(), flash.end(), 0xFF);
        std::fill(eeprom.begin(), eeprom.end(), 0xFF);
        return open;
    }
    bool ReadFlash(uint32_t address, uint8_t* buffer, int length) override
    {
        return Read(flash, address, buffer, length);
    }
    bool WritePages(uint32_t address, const uint8_t* data, int length, int pageSize) override
    {
        ++changes;
        if (!open || pageSize <= 0 || address % pageSize != 0 || address + length > flash.size())
            return false;
        for (int i = 0; i < length; ++i)
            flash[address + i] &= data[i];
        return true;
    }
    bool ReadEEPROM(uint32_t address, uint8_t* buffer, int length) override
    {
        return Read(eeprom, address, buffer, length);
    }
    bool WriteEEPROMChanges(uint32_t address, const uint8_t* image, const uint8_t*, uint32_t length,
                            const EEPROMTiming&) override
    {
        ++changes;
        if (!open || address + length > eeprom.size())
            return false;
        std::memcpy(eeprom.data() + address, image, length);
        return true;
    }
    bool ReadFuse(FuseMemory memory, uint8_t* value) override
    {
        *value = fuses[static_cast<int>(memory)];
        return open;
    }
    bool WriteFuse(FuseMemory memory, uint8_t value) override
    {
        ++changes;
        fuses[static_cast<int>(memory)] = value;
        return open;
    }
    bool ReadCalibrationBytes(uint32_t* value) override
    {
        *value = calibration;
        return open;
    }
    ClockResult SetISPClock(int) override
    {
        ++clockRequests;
        return ClockResult::Set;
    }
    void SetWait(std::function<void(int)>) override {}

private:
    bool Read(const std::vector<uint8_t>& memory, uint32_t address, uint8_t* buffer, int length)
    {
        longestRead = std::max<uint32_t>(longestRead, static_cast<uint32_t>(length));
        if (!open || address + length > memory.size())
            return false;
        std::memcpy(buffer, memory.data() + address, length);
        return true;
    }

    std::string port;
    bool open = false;
};
