#include "programmer/ArduinoBootloader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <wx/log.h>

namespace
{
// The STK500v1 commands the Arduino bootloaders answer.
constexpr uint8_t kGetSync = 0x30;
constexpr uint8_t kGetParameter = 0x41;
constexpr uint8_t kSoftwareMajor = 0x81;
constexpr uint8_t kSoftwareMinor = 0x82;
constexpr uint8_t kEnterProgramming = 0x50;
constexpr uint8_t kLeaveProgramming = 0x51;
constexpr uint8_t kLoadAddress = 0x55;
constexpr uint8_t kProgramPage = 0x64;
constexpr uint8_t kReadPage = 0x74;
constexpr uint8_t kReadSignature = 0x75;
constexpr uint8_t kEndOfCommand = 0x20;
constexpr uint8_t kInSync = 0x14;
constexpr uint8_t kOk = 0x10;

// A bootloader waits about a second after reset; a few tries at a short
// interval catch it, and leave it time to start after the reset pulse.
constexpr int kSyncAttempts = 10;
constexpr int kSyncAnswerMs = 100;
// The bootloader writes a page (a few milliseconds) before it answers.
constexpr int kPageWriteMs = 50;
constexpr int kAnswerSlackMs = 200;
constexpr size_t kMaxBlock = 256;

void LogFailure(const char* operation, const wxString& text)
{
    if (!wxLog::IsLevelEnabled(wxLOG_Error, "ArduinoBootloader"))
        return;
    wxLogger(wxLOG_Error, __FILE__, __LINE__, operation, "ArduinoBootloader").Log("%s", text);
}
}

ProgrammerAbilities ArduinoBootloader::Abilities() const
{
    ProgrammerAbilities abilities;
    // Pages are erased as they are written; the bootloader has no chip erase.
    abilities.erase = false;
    // Until the bootloader has said what it is, EEPROM is not ruled out.
    abilities.readEEPROM = !m_bIdentified || m_bEEPROM;
    abilities.writeEEPROM = abilities.readEEPROM;
    // Fuses and lock are not reachable through a bootloader.
    abilities.readFuses = false;
    abilities.writeFuses = false;
    abilities.writeLock = false;
    abilities.readBlock = kMaxBlock;
    abilities.writeBlock = kMaxBlock;
    return abilities;
}

uint32_t ArduinoBootloader::BootSectionSize(uint32_t signature)
{
    switch (signature)
    {
    case 0x0006941E: // ATmega168: ATmegaBOOT, 1024 words
        return 2048;
    case 0x000F951E: // ATmega328P: Optiboot, 256 words
        return 512;
    case 0x0001981E: // ATmega2560: the STK500v2 bootloader, 4096 words
        return 8192;
    default:
        return 0;
    }
}

uint32_t ArduinoBootloader::ProgramFlashEnd(uint32_t flashSize) const
{
    const uint32_t boot = BootSectionSize(m_signature);
    // A part whose bootloader size is not known: its top 4 KiB, the largest
    // boot section of the parts it could be, is kept.
    const uint32_t kept = boot ? boot : std::min<uint32_t>(4096, flashSize);
    return flashSize > kept ? flashSize - kept : 0;
}

int ArduinoBootloader::AnswerTimeout(size_t bytes) const
{
    // Ten bits a byte at the baud rate, twice over, and some slack.
    return static_cast<int>(bytes * 20000 / static_cast<size_t>(std::max(m_baud, 1))) + kAnswerSlackMs;
}

bool ArduinoBootloader::Open()
{
    Close();
    if (!m_serial.Open(m_port, m_baud))
    {
        LogFailure("Open", wxString::Format("Cannot open %s at %d baud: %s", m_port, m_baud, std::strerror(errno)));
        return false;
    }
    // A port without modem lines (a pseudo-terminal) resets nothing itself.
    const bool pulsed = m_serial.PulseReset();
    if (Sync())
        return Identify();
    LogFailure("Open", wxString::Format("No bootloader answers on %s at %d baud%s", m_port, m_baud,
                                        pulsed ? "" : " (the port has no reset line: reset the board by hand)"));
    m_serial.Close();
    return false;
}

bool ArduinoBootloader::Sync()
{
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt)
    {
        m_serial.DropInput();
        const uint8_t sync[] = {kGetSync, kEndOfCommand};
        if (!m_serial.Write(sync, sizeof sync))
            return false;
        uint8_t answer[2] = {};
        if (m_serial.Read(answer, 2, kSyncAnswerMs) == 2 && answer[0] == kInSync && answer[1] == kOk)
        {
            // Answers to earlier tries may still be on their way.
            std::this_thread::sleep_for(std::chrono::milliseconds(AnswerTimeout(2) - kAnswerSlackMs + 10));
            m_serial.DropInput();
            return true;
        }
        if (m_serial.Lost())
            return false;
    }
    return false;
}

// ATmegaBOOT answers software version 1.16.
bool ArduinoBootloader::Identify()
{
    uint8_t major = 0, minor = 0;
    if (!Command("Identify", {kGetParameter, kSoftwareMajor}, &major, 1)
        || !Command("Identify", {kGetParameter, kSoftwareMinor}, &minor, 1))
    {
        m_serial.Close();
        return false;
    }
    m_bIdentified = true;
    m_bEEPROM = major == 0x01 && minor == 0x10;
    return true;
}

void ArduinoBootloader::Close()
{
    m_serial.Close();
    m_bIdentified = false;
}

bool ArduinoBootloader::Command(const char* operation, const std::vector<uint8_t>& bytes, uint8_t* answer,
                                size_t answerLength)
{
    std::vector<uint8_t> out(bytes);
    out.push_back(kEndOfCommand);
    if (!m_serial.IsOpen() || !m_serial.Write(out.data(), out.size()))
    {
        LogFailure(operation, m_serial.Lost() ? "The serial port is gone" : "Cannot write to the serial port");
        return false;
    }
    const int timeout = AnswerTimeout(answerLength + 2) + (bytes[0] == kProgramPage ? kPageWriteMs : 0);
    uint8_t head = 0;
    if (m_serial.Read(&head, 1, timeout) != 1 || head != kInSync)
    {
        LogFailure(operation, m_serial.Lost() ? wxString("The serial port is gone")
                                              : wxString::Format("The bootloader is out of sync (answered %s)",
                                                                 head ? wxString::Format("0x%02X", head) : "nothing"));
        return false;
    }
    std::vector<uint8_t> rest(answerLength + 1);
    if (m_serial.Read(rest.data(), rest.size(), timeout) != rest.size() || rest.back() != kOk)
    {
        LogFailure(operation, m_serial.Lost() ? "The serial port is gone" : "The bootloader's answer is incomplete");
        return false;
    }
    if (answer)
        std::memcpy(answer, rest.data(), answerLength);
    return true;
}

bool ArduinoBootloader::EnterProgramming() { return Command("EnterProgramming", {kEnterProgramming}); }

bool ArduinoBootloader::LeaveProgramming()
{
    // Leaving starts the program.
    return Command("LeaveProgramming", {kLeaveProgramming});
}

bool ArduinoBootloader::ReadSignature(uint32_t* signature)
{
    uint8_t s[3] = {};
    if (!Command("ReadSignature", {kReadSignature}, s, 3))
        return false;
    // The first byte lowest, as the USBasp reads it.
    *signature = s[0] | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16;
    m_signature = *signature;
    return true;
}

bool ArduinoBootloader::ChipErase(uint32_t, bool)
{
    LogFailure("ChipErase", "A bootloader cannot erase the chip");
    return false;
}

bool ArduinoBootloader::LoadAddress(uint32_t byteAddress)
{
    // Flash is addressed in words; beyond 128 KiB the bootloaders take the
    // extended address their own way, which is not spoken here.
    if (byteAddress >= 0x20000 || byteAddress % 2 != 0)
    {
        LogFailure("LoadAddress", wxString::Format("Address 0x%X cannot be given to the bootloader", byteAddress));
        return false;
    }
    const uint32_t word = byteAddress / 2;
    return Command("LoadAddress", {kLoadAddress, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
}

bool ArduinoBootloader::ReadFlash(uint32_t address, uint8_t* buffer, int length)
{
    // An odd start is read from the word before.
    const uint32_t start = address & ~1u;
    const uint32_t skip = address - start;
    uint8_t block[kMaxBlock + 2];
    for (uint32_t done = 0; done < static_cast<uint32_t>(length);)
    {
        const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(length) - done + (done ? 0 : skip),
                                                 static_cast<uint32_t>(kMaxBlock));
        const uint32_t from = done ? address + done : start;
        if (!LoadAddress(from)
            || !Command("ReadFlash", {kReadPage, static_cast<uint8_t>(want >> 8), static_cast<uint8_t>(want & 0xFF), 'F'},
                        block, want))
            return false;
        const uint32_t offset = done ? 0 : skip;
        std::memcpy(buffer + done, block + offset, want - offset);
        done += want - offset;
    }
    return true;
}

bool ArduinoBootloader::WritePages(uint32_t address, const uint8_t* data, int length, int pageSize)
{
    if (pageSize <= 0 || static_cast<size_t>(pageSize) > kMaxBlock || address % pageSize != 0)
        return false;
    for (int offset = 0; offset < length; offset += pageSize)
    {
        const int n = std::min(pageSize, length - offset);
        // A short last page is filled blank.
        std::vector<uint8_t> command(4 + static_cast<size_t>(pageSize), 0xFF);
        command[0] = kProgramPage;
        command[1] = static_cast<uint8_t>(pageSize >> 8);
        command[2] = static_cast<uint8_t>(pageSize & 0xFF);
        command[3] = 'F';
        std::copy(data + offset, data + offset + n, command.begin() + 4);
        if (!LoadAddress(address + offset) || !Command("WritePages", command))
            return false;
    }
    return true;
}

// ATmegaBOOT takes the EEPROM address as a word address too, and doubles
// it: a block starts at an even byte.
bool ArduinoBootloader::EEPROMBlock(bool write, uint32_t address, uint8_t* data, uint32_t length)
{
    if (!m_bEEPROM)
    {
        LogFailure("EEPROM", "this bootloader cannot read or write EEPROM");
        return false;
    }
    for (uint32_t done = 0; done < length;)
    {
        const uint32_t n = std::min<uint32_t>(length - done, static_cast<uint32_t>(kMaxBlock));
        if (!LoadAddress(address + done))
            return false;
        std::vector<uint8_t> bytes(4 + (write ? n : 0));
        bytes[0] = write ? kProgramPage : kReadPage;
        bytes[1] = static_cast<uint8_t>(n >> 8);
        bytes[2] = static_cast<uint8_t>(n & 0xFF);
        bytes[3] = 'E';
        if (write)
            std::copy(data + done, data + done + n, bytes.begin() + 4);
        const bool ok = write ? Command("WriteEEPROM", bytes) : Command("ReadEEPROM", bytes, data + done, n);
        if (!ok)
            return false;
        done += n;
    }
    return true;
}

bool ArduinoBootloader::ReadEEPROM(uint32_t address, uint8_t* buffer, int length)
{
    return EEPROMBlock(false, address, buffer, static_cast<uint32_t>(length));
}

bool ArduinoBootloader::WriteEEPROMChanges(uint32_t address, const uint8_t* image, const uint8_t* chip,
                                           uint32_t length, const EEPROMTiming&)
{
    // The block goes whole when any byte of it differs.
    if (std::equal(image, image + length, chip))
        return true;
    std::vector<uint8_t> bytes(image, image + length);
    return EEPROMBlock(true, address, bytes.data(), length);
}

bool ArduinoBootloader::ReadFuse(FuseMemory, uint8_t*)
{
    LogFailure("ReadFuse", "Fuses and lock cannot be read or written through a bootloader");
    return false;
}

bool ArduinoBootloader::WriteFuse(FuseMemory, uint8_t)
{
    LogFailure("WriteFuse", "Fuses and lock cannot be read or written through a bootloader");
    return false;
}

bool ArduinoBootloader::ReadCalibrationBytes(uint32_t*)
{
    LogFailure("ReadCalibrationBytes", "The calibration bytes cannot be read through a bootloader");
    return false;
}
