#include "programmer/WiringBootloader.h"

#include <algorithm>
#include <cstring>

#include <wx/log.h>

namespace
{
// The STK500v2 messages the bootloader answers.
constexpr uint8_t kMessageStart = 0x1B;
constexpr uint8_t kToken = 0x0E;
constexpr uint8_t kSignOn = 0x01;
constexpr uint8_t kLoadAddress = 0x06;
constexpr uint8_t kEnterProgramming = 0x10;
constexpr uint8_t kLeaveProgramming = 0x11;
constexpr uint8_t kProgramFlash = 0x13;
constexpr uint8_t kReadFlash = 0x14;
constexpr uint8_t kProgramEEPROM = 0x15;
constexpr uint8_t kReadEEPROM = 0x16;
constexpr uint8_t kReadSignature = 0x1B;
constexpr uint8_t kStatusOk = 0x00;

constexpr int kSyncAttempts = 10;
constexpr int kSyncAnswerMs = 150;
constexpr int kPageWriteMs = 50;
constexpr uint32_t kMaxBlock = 256;
constexpr int kEEPROMByteMs = 10;

void LogFailure(const char* operation, const wxString& text)
{
    if (!wxLog::IsLevelEnabled(wxLOG_Error, "WiringBootloader"))
        return;
    wxLogger(wxLOG_Error, __FILE__, __LINE__, operation, "WiringBootloader").Log("%s", text);
}
}

bool WiringBootloader::Message(const char* operation, const std::vector<uint8_t>& body, std::vector<uint8_t>* answer,
                               int timeoutMs, int extraMs)
{
    ++m_sequence;
    std::vector<uint8_t> out = {kMessageStart, m_sequence, static_cast<uint8_t>(body.size() >> 8),
                                static_cast<uint8_t>(body.size() & 0xFF), kToken};
    out.insert(out.end(), body.begin(), body.end());
    uint8_t sum = 0;
    for (uint8_t b : out)
        sum ^= b;
    out.push_back(sum);
    const bool quiet = timeoutMs > 0; // sync tries say nothing each
    if (!m_serial.IsOpen() || !m_serial.Write(out.data(), out.size()))
    {
        if (!quiet)
            LogFailure(operation, m_serial.Lost() ? "The serial port is gone" : "Cannot write to the serial port");
        return false;
    }
    const int timeout = quiet ? timeoutMs : AnswerTimeout(out.size() + kMaxBlock + 8) +
                                                (body[0] == kProgramFlash ? kPageWriteMs : 0) + extraMs;
    uint8_t head[5] = {};
    const size_t got = m_serial.Read(head, sizeof head, timeout);
    const size_t size = static_cast<size_t>(head[2]) << 8 | head[3];
    if (got != sizeof head || head[0] != kMessageStart || head[1] != m_sequence || head[4] != kToken || size < 2)
    {
        if (!quiet)
            LogFailure(operation, m_serial.Lost() ? wxString("The serial port is gone")
                                                  : wxString::Format("The bootloader is out of sync (%zu bytes of "
                                                                     "the answer's head)",
                                                                     got));
        return false;
    }
    std::vector<uint8_t> rest(size + 1);
    if (m_serial.Read(rest.data(), rest.size(), timeout) != rest.size())
    {
        if (!quiet)
            LogFailure(operation, m_serial.Lost() ? "The serial port is gone" : "The bootloader's answer is incomplete");
        return false;
    }
    sum = 0;
    for (uint8_t b : head)
        sum ^= b;
    for (uint8_t b : rest)
        sum ^= b;
    if (sum != 0 || rest[0] != body[0] || rest[1] != kStatusOk)
    {
        if (!quiet)
            LogFailure(operation, sum != 0 ? wxString("The bootloader's answer has a wrong checksum")
                                           : wxString::Format("The bootloader refused the command (status 0x%02X)",
                                                              rest[1]));
        return false;
    }
    if (answer)
        answer->assign(rest.begin(), rest.end() - 1);
    return true;
}

bool WiringBootloader::Sync()
{
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt)
    {
        m_serial.DropInput();
        std::vector<uint8_t> answer;
        if (Message("Sync", {kSignOn}, &answer, kSyncAnswerMs))
            return true;
        if (m_serial.Lost())
            return false;
    }
    return false;
}

// The bootloader reads and writes EEPROM.
bool WiringBootloader::Identify()
{
    m_bIdentified = true;
    m_bEEPROM = true;
    return true;
}

bool WiringBootloader::EnterProgramming()
{
    // The ISP timing the bootloader is given is a programmer's; it ignores it.
    return Message("EnterProgramming", {kEnterProgramming, 200, 100, 25, 32, 0, 0x53, 3, 0xAC, 0x53, 0x00, 0x00});
}

bool WiringBootloader::LeaveProgramming()
{
    // Leaving starts the program.
    return Message("LeaveProgramming", {kLeaveProgramming, 1, 1});
}

bool WiringBootloader::ReadSignature(uint32_t* signature)
{
    uint32_t value = 0;
    for (uint8_t index = 0; index < 3; ++index)
    {
        std::vector<uint8_t> answer;
        if (!Message("ReadSignature", {kReadSignature, 4, 0x30, 0x00, index, 0x00}, &answer) || answer.size() < 3)
            return false;
        value |= static_cast<uint32_t>(answer[2]) << (8 * index);
    }
    *signature = value;
    m_signature = value;
    return true;
}

bool WiringBootloader::LoadAddress(uint32_t byteAddress, bool eeprom)
{
    if (eeprom)
        return Message("LoadAddress", {kLoadAddress, 0, 0, static_cast<uint8_t>(byteAddress >> 8),
                                       static_cast<uint8_t>(byteAddress)});
    if (byteAddress % 2 != 0)
    {
        LogFailure("LoadAddress", wxString::Format("Address 0x%X cannot be given to the bootloader", byteAddress));
        return false;
    }
    // A word address; the top bit marks one beyond 64 Ki words.
    uint32_t word = byteAddress / 2;
    if (byteAddress >= 0x20000)
        word |= 0x80000000u;
    return Message("LoadAddress", {kLoadAddress, static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                   static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
}

bool WiringBootloader::ReadBlocks(uint8_t command, uint32_t address, uint8_t* buffer, uint32_t length)
{
    // An odd start is read from the word before.
    const uint32_t start = address & ~1u;
    const uint32_t skip = address - start;
    for (uint32_t done = 0; done < length;)
    {
        const uint32_t offset = done ? 0 : skip;
        const uint32_t want = std::min(length - done + offset, kMaxBlock);
        std::vector<uint8_t> answer;
        if (!LoadAddress(done ? address + done : start)
            || !Message(command == kReadFlash ? "ReadFlash" : "ReadEEPROM",
                        {command, static_cast<uint8_t>(want >> 8), static_cast<uint8_t>(want & 0xFF),
                         static_cast<uint8_t>(command == kReadFlash ? 0x20 : 0xA0)},
                        &answer))
            return false;
        // The data come between the status and a closing status.
        if (answer.size() != want + 3)
        {
            LogFailure("ReadFlash", "The bootloader's answer is incomplete");
            return false;
        }
        std::memcpy(buffer + done, answer.data() + 2 + offset, want - offset);
        done += want - offset;
    }
    return true;
}

bool WiringBootloader::ReadFlash(uint32_t address, uint8_t* buffer, int length)
{
    return ReadBlocks(kReadFlash, address, buffer, static_cast<uint32_t>(length));
}

bool WiringBootloader::WritePages(uint32_t address, const uint8_t* data, int length, int pageSize)
{
    if (pageSize <= 0 || static_cast<uint32_t>(pageSize) > kMaxBlock || address % pageSize != 0)
        return false;
    for (int offset = 0; offset < length; offset += pageSize)
    {
        const int n = std::min(pageSize, length - offset);
        // A short last page is filled blank.
        std::vector<uint8_t> body(10 + static_cast<size_t>(pageSize), 0xFF);
        const uint8_t head[] = {kProgramFlash, static_cast<uint8_t>(pageSize >> 8), static_cast<uint8_t>(pageSize & 0xFF),
                                0xC1, 10, 0x40, 0x4C, 0x20, 0x00, 0x00};
        std::copy(head, head + sizeof head, body.begin());
        std::copy(data + offset, data + offset + n, body.begin() + 10);
        if (!LoadAddress(address + static_cast<uint32_t>(offset)) || !Message("WritePages", body))
            return false;
    }
    return true;
}

// The bootloader reads EEPROM from the loaded address doubled, as flash,
// but writes it at the loaded address itself.
bool WiringBootloader::EEPROMBlock(bool write, uint32_t address, uint8_t* data, uint32_t length)
{
    if (!write)
        return ReadBlocks(kReadEEPROM, address, data, length);
    for (uint32_t done = 0; done < length;)
    {
        const uint32_t n = std::min(length - done, kMaxBlock);
        const uint8_t head[] = {kProgramEEPROM, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF),
                                0xC1, 10, 0xC1, 0xC2, 0xA0, 0x00, 0x00};
        std::vector<uint8_t> body(sizeof head + n);
        std::copy(head, head + sizeof head, body.begin());
        std::copy(data + done, data + done + n, body.begin() + sizeof head);
        // Each byte takes the chip's EEPROM write time before the answer.
        if (!LoadAddress(address + done, true) || !Message("WriteEEPROM", body, nullptr, 0, kEEPROMByteMs * n))
            return false;
        done += n;
    }
    return true;
}
