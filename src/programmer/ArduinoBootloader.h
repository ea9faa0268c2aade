#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programmer/Programmer.h"
#include "programmer/SerialPort.h"

// The serial bootloader of an Arduino board (the STK500v1 subset that
// Optiboot and ATmegaBOOT speak) on a serial port. It programs flash a page
// at a time, and EEPROM where the bootloader has it; it cannot erase the
// chip or touch fuses or lock, and it never writes over its own boot section.
class ArduinoBootloader : public Programmer
{
public:
    ArduinoBootloader() = default;
    ~ArduinoBootloader() override { Close(); }

    std::string Name() const override { return "Arduino bootloader"; }
    ProgrammerAbilities Abilities() const override;

    void SetPort(const std::string& port) override { m_port = port; }
    const std::string& Port() const override { return m_port; }
    void SetBaud(int baud) { m_baud = baud; }
    int Baud() const { return m_baud; }
    // Resets the board (DTR/RTS) and gets in sync with its bootloader.
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_serial.IsOpen(); }
    int LastResult() const override { return m_serial.Lost() ? -1 : 0; }

    bool EnterProgramming() override;
    bool LeaveProgramming() override;
    bool ReadSignature(uint32_t* signature) override;
    bool ChipErase(uint32_t eraseUs, bool pollReady) override;
    bool ReadFlash(uint32_t address, uint8_t* buffer, int length) override;
    bool WritePages(uint32_t address, const uint8_t* data, int length, int pageSize) override;
    bool ReadEEPROM(uint32_t address, uint8_t* buffer, int length) override;
    bool WriteEEPROMChanges(uint32_t address, const uint8_t* image, const uint8_t* chip, uint32_t length,
                            const EEPROMTiming& timing) override;
    bool ReadFuse(FuseMemory memory, uint8_t* value) override;
    bool WriteFuse(FuseMemory memory, uint8_t value) override;
    bool ReadCalibrationBytes(uint32_t* value) override;
    ClockResult SetISPClock(int) override { return ClockResult::Unsupported; }
    void SetWait(std::function<void(int)>) override {}
    uint32_t ProgramFlashEnd(uint32_t flashSize) const override;

    // The boot section the bootloader of a part keeps, by its signature (0:
    // not known).
    static uint32_t BootSectionSize(uint32_t signature);

protected:
    // One command: its bytes, then the end of command; the answer must be
    // in sync, carry `answerLength` bytes, then OK.
    bool Command(const char* operation, const std::vector<uint8_t>& bytes, uint8_t* answer = nullptr,
                 size_t answerLength = 0);
    // Gets in sync with the bootloader, then asks what it is.
    virtual bool Sync();
    bool LoadAddress(uint32_t byteAddress);
    virtual bool Identify();
    // Reads or writes EEPROM in blocks, refused when the bootloader has none.
    virtual bool EEPROMBlock(bool write, uint32_t address, uint8_t* data, uint32_t length);
    int AnswerTimeout(size_t bytes) const;

    SerialPort m_serial;
    std::string m_port;
    int m_baud = 115200;
    uint32_t m_signature = 0;
    // What the bootloader said it is, once open: only ATmegaBOOT is known
    // to read and write EEPROM (Optiboot builds mostly leave it out, and
    // then answer an EEPROM read with flash).
    bool m_bIdentified = false;
    bool m_bEEPROM = false;
};
