#include "Firmware.h"

#include "TargetClock.h"
#include "Timing.h"

namespace usbasp_sim
{
namespace
{
constexpr int kBlockFirst = 1;
constexpr int kBlockLast = 2;
constexpr int kEnableTries = 32;
// The chip samples SCK reliably only while a clock phase lasts longer than
// two of its own cycles.
constexpr double kTargetCyclesPerSck = 4;
// The firmware's timer tick; a page flush of a last byte 0xFF waits 15 ticks,
// data polling gives up after 30.
constexpr double kTickUs = 320;
constexpr int kFlushWaitTicks = 15;
constexpr int kFlushPollTicks = 30;
// The USB driver's transfer lengths are one byte wide; this one means "no
// message".
constexpr int kNoMessage = 255;
}

void Firmware::Wait(double us, int byteIndex)
{
    const size_t packet = byteIndex < 0 ? 0 : byteIndex / 8;
    if (m_reply.packetWork.size() <= packet)
        m_reply.packetWork.resize(packet + 1, 0.0);
    m_reply.packetWork[packet] += us;
    m_clockUs += us;
}

bool Firmware::ClockTooFast(const Wiring& w) const
{
    const uint8_t lowFuse = m_latchedLowFuse >= 0 ? static_cast<uint8_t>(m_latchedLowFuse) : w.target.fuses[0];
    const double target =
        w.faults.targetClockFromFuses ? FuseClockHz(w.target.GetPart(), lowFuse) : w.faults.targetClockHz;
    return target > 0 && m_clockHz * kTargetCyclesPerSck > target;
}

void Firmware::Spi(Wiring& w, const uint8_t in[4], uint8_t answer[4], int byteIndex)
{
    // The chip takes the instruction once its 32 bits have been shifted in.
    Wait(32 * 1e6 / m_clockHz, byteIndex);
    w.target.SetTime(m_clockUs);
    if (ClockTooFast(w))
    {
        // The chip misses clock edges: nothing reaches it, and what comes back
        // is noise.
        for (int i = 0; i < 4; ++i)
        {
            m_noise = m_noise * 1103515245u + 12345u;
            answer[i] = static_cast<uint8_t>(m_noise >> 16);
        }
        return;
    }
    if (w.faults.noTarget)
    {
        for (int i = 0; i < 4; ++i)
            answer[i] = 0xFF;
        return;
    }
    if (w.target.Execute(in, answer))
        m_reply.memoryChanged = true;
}

void Firmware::SelectExtended(Wiring& w, int byteIndex)
{
    if (w.target.GetPart().flashSize <= 0x20000)
        return;
    const int extended = static_cast<int>((m_address >> 17) & 0xFF);
    if (extended == m_extendedSent)
        return;
    const uint8_t in[4] = {0x4D, 0x00, static_cast<uint8_t>(extended), 0x00};
    uint8_t answer[4];
    Spi(w, in, answer, byteIndex);
    m_extendedSent = extended;
}

uint8_t Firmware::ReadFlashByte(Wiring& w, int byteIndex)
{
    SelectExtended(w, byteIndex);
    const uint32_t word = m_address >> 1;
    const uint8_t in[4] = {static_cast<uint8_t>((m_address & 1) ? 0x28 : 0x20), static_cast<uint8_t>(word >> 8),
                           static_cast<uint8_t>(word), 0x00};
    uint8_t answer[4];
    Spi(w, in, answer, byteIndex);
    return answer[3];
}

void Firmware::Commit(Wiring& w, uint8_t lastByte, int byteIndex)
{
    SelectExtended(w, byteIndex);
    const uint32_t word = m_address >> 1;
    const uint8_t in[4] = {0x4C, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0x00};
    uint8_t answer[4];
    Spi(w, in, answer, byteIndex);
    if (lastByte == 0xFF)
    {
        Wait(kFlushWaitTicks * kTickUs, byteIndex);
        return;
    }
    // Reads the last byte until it is no longer 0xFF, or gives up (without
    // telling anyone).
    const double giveUp = m_clockUs + kFlushPollTicks * kTickUs;
    while (m_clockUs < giveUp && ReadFlashByte(w, byteIndex) == 0xFF)
    {
    }
}

uint8_t Firmware::EnableProgramming(Wiring& w)
{
    m_latchedLowFuse = w.target.fuses[0];
    bool refused = ClockTooFast(w);
    if (w.faults.enableFails > 0)
    {
        --w.faults.enableFails;
        refused = true;
    }
    for (int i = 0; i < kEnableTries; ++i)
    {
        const uint8_t in[4] = {0xAC, 0x53, 0x00, 0x00};
        uint8_t answer[4];
        if (refused)
        {
            Wait(32 * 1e6 / m_clockHz, 0);
            continue;
        }
        Spi(w, in, answer, 0);
        if (answer[2] == 0x53)
            return 0;
    }
    return 1;
}

Reply Firmware::Handle(const Setup& setup, const uint8_t* out, Wiring w)
{
    m_reply = Reply();
    m_clockUs = w.nowUs;
    // The USB driver's transfer length of a read is one byte: the low byte of
    // wLength.
    const int readLength = setup.length & 0xFF;
    // A device-to-host request has no data stage for the firmware to take.
    const int writeLength = out ? setup.dataBytes : 0;
    switch (setup.request)
    {
    case kConnect:
        m_clockHz = IspClockHz(m_sckOption);
        m_longAddress = false;
        m_extendedSent = 0; // the chip's extended address after reset
        w.target.SetReset(true);
        break;
    case kDisconnect:
        w.target.SetReset(false);
        break;
    case kTransmit:
    {
        const uint8_t in[4] = {static_cast<uint8_t>(setup.value), static_cast<uint8_t>(setup.value >> 8),
                               static_cast<uint8_t>(setup.index), static_cast<uint8_t>(setup.index >> 8)};
        uint8_t answer[4];
        Spi(w, in, answer, 0);
        m_reply.data.assign(answer, answer + 4);
        break;
    }
    case kEnableProg:
        m_reply.data.push_back(EnableProgramming(w));
        break;
    case kReadFlash:
    case kReadEeprom:
        if (!m_longAddress)
            m_address = static_cast<uint16_t>(setup.value);
        // 255 is the driver's "no message": it never asks the firmware for
        // the data, and the host waits for its time-out.
        if (readLength == kNoMessage)
        {
            m_reply.noAnswer = true;
            break;
        }
        for (int i = 0; i < readLength; ++i, ++m_address)
        {
            uint8_t in[4];
            if (setup.request == kReadFlash)
            {
                SelectExtended(w, i);
                const uint32_t word = m_address >> 1;
                in[0] = (m_address & 1) ? 0x28 : 0x20;
                in[1] = static_cast<uint8_t>(word >> 8);
                in[2] = static_cast<uint8_t>(word);
            }
            else
            {
                in[0] = 0xA0;
                in[1] = static_cast<uint8_t>(m_address >> 8);
                in[2] = static_cast<uint8_t>(m_address);
            }
            in[3] = 0x00;
            uint8_t answer[4];
            Spi(w, in, answer, i);
            m_reply.data.push_back(answer[3]);
        }
        break;
    case kWriteFlash:
    case kWriteEeprom:
    {
        if (!m_longAddress)
            m_address = static_cast<uint16_t>(setup.value);
        const bool flash = setup.request == kWriteFlash;
        int flags = 0;
        if (flash)
        {
            m_pageSize = (setup.index & 0xFF) + ((setup.index >> 8 & 0xF0) << 4);
            flags = setup.index >> 8 & 0x0F;
            if (flags & kBlockFirst)
                m_pageCounter = static_cast<uint8_t>(m_pageSize);
        }
        for (int i = 0; i < writeLength; ++i, ++m_address)
        {
            uint8_t in[4];
            uint8_t answer[4];
            if (flash)
            {
                SelectExtended(w, i);
                const uint32_t word = m_address >> 1;
                in[0] = (m_address & 1) ? 0x48 : 0x40;
                in[1] = static_cast<uint8_t>(word >> 8);
                in[2] = static_cast<uint8_t>(word);
                in[3] = out[i];
                Spi(w, in, answer, i);
                if (m_pageSize == 0)
                {
                    // Byte-wise programming of parts without pages.
                    Wait(kPageCommitUs, i);
                }
                else if (--m_pageCounter == 0)
                {
                    Commit(w, out[i], i);
                    m_pageCounter = static_cast<uint8_t>(m_pageSize);
                }
            }
            else
            {
                in[0] = 0xC0;
                in[1] = static_cast<uint8_t>(m_address >> 8);
                in[2] = static_cast<uint8_t>(m_address);
                in[3] = out[i];
                Spi(w, in, answer, i);
                Wait(kEepromByteUs, i);
            }
        }
        // The last block's flush comes with the request's last byte, which a
        // request the device stalled never brings. The one-byte counter never
        // equals a 256-byte page size, so such a request flushes its last
        // page again.
        if (flash && writeLength > 0 && writeLength == setup.length && (flags & kBlockLast)
            && m_pageCounter != m_pageSize)
        {
            --m_address;
            Commit(w, out[writeLength - 1], writeLength - 1);
            ++m_address;
        }
        break;
    }
    case kSetLongAddress:
        m_address = static_cast<uint32_t>(setup.value & 0xFFFF) | (static_cast<uint32_t>(setup.index & 0xFFFF) << 16);
        m_longAddress = true;
        break;
    case kSetIspSck:
        m_sckOption = setup.value & 0xFF;
        m_reply.data.push_back(0);
        break;
    case kGetCapabilities:
        m_reply.data.assign(4, 0);
        break;
    default:
        if (setup.request >= kUartStart && setup.request <= kMpuReadings && !w.faults.noExtensions)
            HandleExtension(setup, out, writeLength, w);
        break;
    }
    return m_reply;
}

void Firmware::HandleExtension(const Setup& setup, const uint8_t* out, int writeLength, Wiring& w)
{
    switch (setup.request)
    {
    case kUartStart:
        w.uart.Start();
        break;
    case kUartStop:
        w.uart.Stop();
        break;
    case kUartSend:
        if (w.uart.Running())
            w.uart.FromHost(std::string(reinterpret_cast<const char*>(out), writeLength));
        break;
    case kUartWaiting:
        m_reply.data.push_back(static_cast<uint8_t>(w.uart.Waiting() > 127 ? 127 : w.uart.Waiting()));
        break;
    case kUartRead:
    {
        const std::string bytes = w.uart.Take(setup.length & 0xFF);
        m_reply.data.assign(bytes.begin(), bytes.end());
        break;
    }
    case kMpuStart:
        w.accel.Start();
        m_reply.data.push_back(0);
        break;
    case kMpuReadings:
    {
        std::array<int16_t, 3> r{};
        if (w.accel.Started())
            r = w.accel.Reading();
        for (int16_t v : r)
        {
            m_reply.data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
            m_reply.data.push_back(static_cast<uint8_t>(v));
        }
        break;
    }
    }
}

}
