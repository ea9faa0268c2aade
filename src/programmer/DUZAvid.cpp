#include "programmer/DUZAvid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <usb.h>
#include <wx/log.h>

#include "programmer/IspClock.h"
#include "programmer/ProgrammerSearch.h"
#include "programmer/USBaspRequests.h"

using namespace usbasp;

namespace
{
constexpr char kProductString[] = "USBasp";

constexpr int kDefaultTimeout = 100;
constexpr int kLongAddressTimeout = 20;
constexpr int kBlockTimeoutPerByte = 20;
// The extension requests wait at least one default time-out: a shorter one
// can end a read after the firmware has handed its bytes out, losing them.
constexpr int kExtensionTimeout = kDefaultTimeout;
constexpr int kUartTimeoutPerByte = 2;
// A chip whose erase time is not known gets the wait that served every chip
// before the chips' own times were known.
constexpr uint32_t kUnknownEraseUs = 500000;
// A chip polled as busy this many times its write time (and at least this
// long) is not going to finish.
constexpr uint32_t kBusyLimitFactor = 10;
constexpr uint32_t kBusyLimitMinUs = 500000;
// No USB transfer is shorter than one 1 ms frame; it bounds the polls too.
constexpr uint32_t kFrameUs = 1000;
// Waits from this long on go through the caller's wait (see SetWait).
constexpr uint32_t kLongWaitUs = 20000;
// One memory byte is one 32-bit ISP instruction; a block's time-out allows
// twice that at slow ISP clocks.
constexpr double kIspCyclesPerByte = 32;
// The firmware tries programming enable 32 times, each try an instruction
// and, after a try the chip did not echo, a reset pulse of three half
// clocks.
constexpr double kEnableCycles = 32 * (32 + 2);
constexpr int kCapabilitiesLength = 4;
// The firmware's USB driver counts transfer lengths in one byte, 255 meaning
// "no message": a write of at most 254 bytes fits that count whatever the
// driver does with it. Longer ones are sent until a programmer refuses one.
constexpr int kShortWriteMax = 254;
constexpr int kBlockFirst = 1;
constexpr int kBlockLast = 2;

int FlashIndex(int pageSize, int blockFlags)
{
    return (pageSize & 0xFF) | (((blockFlags & 0x0F) | ((pageSize & 0xF00) >> 4)) << 8);
}

// Length of the short requests a long write is split into: as many whole
// pages as fit, or an equal share of a page too long for one.
int ShortWriteLength(int pageSize)
{
    if (pageSize <= 0)
        return kShortWriteMax;
    if (pageSize <= kShortWriteMax)
        return kShortWriteMax / pageSize * pageSize;
    const int parts = (pageSize + kShortWriteMax - 1) / kShortWriteMax;
    return pageSize % parts == 0 ? pageSize / parts : kShortWriteMax;
}

// libusb takes a time-out of 0 as "wait for ever"; an empty block gets the
// default time-out instead.
int BlockTimeout(int perByte, int length)
{
    return length > 0 ? perByte * length : kDefaultTimeout;
}

int UartDataTimeout(int length)
{
    return length * kUartTimeoutPerByte > kExtensionTimeout ? length * kUartTimeoutPerByte : kExtensionTimeout;
}

// Error record of an operation, tagged with this module and the operation.
void LogFailure(const char* operation, const wxString& text)
{
    // As wxLogError does: nothing while logging is off (wxLogNull).
    if (!wxLog::IsLevelEnabled(wxLOG_Error, "DUZAvid"))
        return;
    wxLogger(wxLOG_Error, __FILE__, __LINE__, operation, "DUZAvid").Log("%s", text);
}

// A transfer that moved fewer bytes than asked has failed as much as one the
// bus refused: the bytes it did not bring would be taken from whatever the
// buffer held before.
bool Complete(int result, int length)
{
    return result >= 0 && result >= length;
}

bool TraceEnabled()
{
    const char* v = std::getenv("VORNIX_USB_TRACE");
    return v && std::strcmp(v, "1") == 0;
}
}

DUZAvid::DUZAvid() : m_pHandle(nullptr), m_strProduct{}, m_nAccelX(0), m_nAccelY(0), m_nAccelZ(0), m_bOpen(false)
{
}

DUZAvid::~DUZAvid()
{
    Close();
}

int DUZAvid::ControlRequest(int requestType, int request, int value, int index, uint8_t* data, int length,
                            int timeout)
{
    const int result = usb_control_msg(m_pHandle, requestType, request, value, index,
                                       reinterpret_cast<char*>(data), length, timeout);
    m_nLastResult = result;
    if (TraceEnabled())
    {
        std::fprintf(stderr, "usb %s req=0x%02X value=0x%04X index=0x%04X len=%d timeout=%d -> %d",
                     requestType == kTypeIn ? "in " : "out", request, value & 0xFFFF, index & 0xFFFF, length,
                     timeout, result);
        const int shown = requestType == kTypeIn ? result : length;
        for (int i = 0; i < shown && data; ++i)
            std::fprintf(stderr, "%s%02X", i ? " " : " [", data[i]);
        std::fprintf(stderr, "%s\n", shown > 0 && data ? "]" : "");
    }
    return result;
}

bool DUZAvid::LoggedRequest(const char* operation, const char* failure, int requestType, int request, int value,
                            int index, uint8_t* data, int length, int timeout)
{
    if (Complete(ControlRequest(requestType, request, value, index, data, length, timeout), length))
        return true;
    LogFailure(operation, failure);
    return false;
}

bool DUZAvid::Open()
{
    std::lock_guard<std::mutex> lock(UsbBusMutex());
    usb_init();
    usb_find_busses();
    usb_find_devices();
    m_pHandle = nullptr;
    PortChoice choice;
    const bool validPort = ParsePort(m_strPort, choice);
    for (usb_bus* bus = usb_get_busses(); bus && !m_pHandle && validPort; bus = bus->next)
    {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
        {
            ProgrammerPort found;
            usb_dev_handle* handle = OpenUSBasp(dev, found);
            if (!handle)
                continue;
            if (PortMatches(choice, found))
            {
                m_pHandle = handle;
                std::strcpy(m_strProduct, kProductString);
                break;
            }
            usb_close(handle);
        }
    }
    m_bOpen = m_pHandle != nullptr;
    m_nIspClock = 0;
    m_nCarriesOn = -1;
    m_bNextAddressKnown = false;
    return m_bOpen;
}

void DUZAvid::Close()
{
    std::lock_guard<std::mutex> lock(UsbBusMutex());
    if (m_bOpen && m_pHandle && usb_close(m_pHandle) == 0)
    {
        m_pHandle = nullptr;
        m_bOpen = false;
    }
}

bool DUZAvid::PowerOn()
{
    if (!m_bOpen)
        return false;
    m_bNextAddressKnown = false; // CONNECT drops the firmware's long address
    if (ControlRequest(kTypeIn, kConnect, 0, 0, nullptr, 0, kDefaultTimeout) < 0)
        return false;
    uint8_t answer = 1;
    return ControlRequest(kTypeIn, kEnableProg, 0, 0, &answer, 1, IspTimeout(kEnableCycles)) >= 0 && answer == 0;
}

bool DUZAvid::PowerOff()
{
    if (!m_bOpen)
        return false;
    return ControlRequest(kTypeIn, kDisconnect, 0, 0, nullptr, 0, kDefaultTimeout) >= 0;
}

bool DUZAvid::Transmit(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t answer[4])
{
    if (!m_bOpen)
        return false;
    std::memset(answer, 0, 4);
    return Complete(ControlRequest(kTypeIn, kTransmit, c0 | (c1 << 8), c2 | (c3 << 8), answer, 4,
                                   IspTimeout(kIspCyclesPerByte)),
                    4);
}

uint32_t DUZAvid::ReadSignature()
{
    uint32_t signature = 0;
    return ReadSignature(&signature) ? signature : 0;
}

bool DUZAvid::ReadSignature(uint32_t* signature)
{
    uint32_t value = 0;
    for (uint8_t i = 0; i < 3; ++i)
    {
        uint8_t answer[4];
        if (!Transmit(0x30, 0x00, i, 0xFF, answer))
        {
            LogFailure("ReadSignature", "USB Error");
            *signature = 0;
            return false;
        }
        value |= static_cast<uint32_t>(answer[3]) << (8 * i);
    }
    *signature = value;
    return true;
}

// The chip's erase time in the data is a bound that some chips beat by far,
// so a chip with the poll is asked from the start.
bool DUZAvid::ChipErase(uint32_t eraseUs, bool pollReady)
{
    uint8_t answer[4];
    const bool sent = Transmit(0xAC, 0x80, 0x00, 0x00, answer);
    if (sent && eraseUs > 0 && pollReady)
        return PollReady(eraseUs);
    // A failed transfer may still have reached the chip: it is given its time.
    Sleep(eraseUs > 0 ? eraseUs : kUnknownEraseUs);
    return sent;
}

// A poll costs a whole transfer, longer than most of a write's time: the
// write time is waited out first and the poll only confirms. The write began
// during its instruction's transfer, so with the poll to confirm, the time
// since that transfer went out counts toward the wait; what that overstates
// (the transfer's setup) costs at most one more poll. Without the poll the
// whole time is waited from the transfer's end.
bool DUZAvid::WaitReady(uint32_t writeUs, bool pollReady)
{
    uint32_t waitUs = writeUs;
    if (pollReady && m_bWriteSent)
    {
        const auto sinceUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - m_writeSent)
                                 .count();
        waitUs = sinceUs >= writeUs ? 0 : writeUs - static_cast<uint32_t>(sinceUs);
    }
    m_bWriteSent = false;
    Sleep(waitUs);
    return !pollReady || PollReady(writeUs);
}

void DUZAvid::NoteWriteSent()
{
    m_writeSent = std::chrono::steady_clock::now();
    m_bWriteSent = true;
}

// Short waits are slept; a long one (a chip whose erase time is unknown)
// goes through the window's wait, which keeps its event loop running.
void DUZAvid::Sleep(uint32_t us)
{
    if (us >= kLongWaitUs)
        Wait(static_cast<int>((us + 999) / 1000));
    else
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

bool DUZAvid::PollReady(uint32_t writeUs)
{
    const uint32_t limitUs = std::max(kBusyLimitFactor * writeUs, kBusyLimitMinUs);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(limitUs);
    for (uint32_t polls = 0; polls <= limitUs / kFrameUs; ++polls)
    {
        uint8_t answer[4];
        if (!Transmit(0xF0, 0x00, 0x00, 0x00, answer))
            return false;
        if ((answer[3] & 0x01) == 0)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            break;
    }
    LogFailure("PollReady", "The chip stays busy");
    return false;
}

void DUZAvid::Wait(int milliseconds)
{
    if (m_wait)
        m_wait(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DUZAvid::ClockResult DUZAvid::SetISPClock(int option)
{
    if (!m_bOpen)
        return ClockResult::Failed;
    uint8_t answer = 0xFF;
    const int result = ControlRequest(kTypeIn, kSetIspSck, option, 0, &answer, 1, kDefaultTimeout);
    if (result < 0)
        return ClockResult::Failed;
    if (result != 1 || answer != 0)
        return ClockResult::Unsupported;
    m_nIspClock = option;
    return ClockResult::Set;
}

bool DUZAvid::SetLongAddress(uint32_t address)
{
    return m_bOpen
           && LoggedRequest("SetLongAddress", "SetLongAddress: USB Error", kTypeIn, kSetLongAddress,
                            address & 0xFFFF, address >> 16, nullptr, 0, kLongAddressTimeout);
}

bool DUZAvid::MemoryBlock(const char* operation, const char* failure, int request, uint32_t address,
                          uint8_t* data, int length)
{
    if (!m_bOpen)
        return false;
    PrepareAddress(address); // a failure has logged its own record
    const int type = request == kReadFlash || request == kReadEeprom ? kTypeIn : kTypeOut;
    const bool ok = LoggedRequest(operation, failure, type, request, address & 0xFFFF, 0, data, length,
                                  MemoryTimeout(length));
    BlockDone(length, ok);
    return ok;
}

bool DUZAvid::WriteFlash(uint32_t address, const uint8_t* data, int length, int pageSize, int blockFlags)
{
    if (!m_bOpen)
        return false;
    if (length <= kShortWriteMax || m_bShortWrites)
        return WriteFlashRequests(address, data, length, pageSize, blockFlags);
    if (!PrepareAddress(address))
        return false;
    const int result = ControlRequest(kTypeOut, kWriteFlash, address & 0xFFFF, FlashIndex(pageSize, blockFlags),
                                      const_cast<uint8_t*>(data), length, MemoryTimeout(length));
    BlockDone(length, Complete(result, length));
    if (Complete(result, length))
        return true;
    if (result == -ENODEV)
    {
        // Unplugged, which is no refusal.
        LogFailure("WriteFlash", "Write Flash: USB Error");
        return false;
    }
    // A programmer that refused a long write gets short ones from now on, and
    // the block is written again. The firmware may have taken part of it:
    // the pages it completed take the same bytes again unchanged, but the
    // chip's page buffer may hold part of the next page, and a location of
    // it cannot be loaded twice. A reset clears that buffer, so programming
    // mode is entered again first. A block that continues a page cannot be
    // written again, since the page's beginning came with the block before.
    m_bShortWrites = true;
    if (!(blockFlags & kBlockFirst) || !PowerOn())
    {
        LogFailure("WriteFlash", "Write Flash: USB Error");
        return false;
    }
    return WriteFlashRequests(address, data, length, pageSize, blockFlags);
}

// The block in requests of at most kShortWriteMax bytes, each starting where
// the one before ended. The firmware's page counter runs on from request to
// request, so the first takes the block's first-block flag and the last its
// last-block flag.
bool DUZAvid::WriteFlashRequests(uint32_t address, const uint8_t* data, int length, int pageSize,
                                 int blockFlags)
{
    const int step = length <= kShortWriteMax ? std::max(length, 1) : ShortWriteLength(pageSize);
    int offset = 0;
    do
    {
        const int n = std::min(step, length - offset);
        int flags = blockFlags & ~(kBlockFirst | kBlockLast);
        if (offset == 0)
            flags |= blockFlags & kBlockFirst;
        if (offset + n >= length)
            flags |= blockFlags & kBlockLast;
        const uint32_t at = address + static_cast<uint32_t>(offset);
        if (!PrepareAddress(at))
            return false;
        const bool ok = LoggedRequest("WriteFlash", "Write Flash: USB Error", kTypeOut, kWriteFlash, at & 0xFFFF,
                                      FlashIndex(pageSize, flags), const_cast<uint8_t*>(data + offset), n,
                                      MemoryTimeout(n));
        BlockDone(n, ok);
        if (!ok)
            return false;
        offset += n;
    } while (offset < length);
    return true;
}

// The standard firmware answers the capabilities request and, once it has
// a long address, carries it on from block to block; older firmware takes
// the address of every block from its value word. Asked once per Open.
bool DUZAvid::AddressCarriesOn()
{
    if (m_nCarriesOn < 0)
    {
        uint8_t capabilities[kCapabilitiesLength] = {};
        m_nCarriesOn = ControlRequest(kTypeIn, kGetCapabilities, 0, 0, capabilities, kCapabilitiesLength,
                                      kDefaultTimeout) == kCapabilitiesLength;
    }
    return m_nCarriesOn == 1;
}

bool DUZAvid::PrepareAddress(uint32_t address)
{
    // A block starting a 64 KiB segment always gets its address, so the
    // firmware selects the segment's extended address itself.
    // The firmware is asked only when its answer could spare a request.
    if (m_bNextAddressKnown && address == m_nNextAddress && (address & 0xFFFF) != 0 && AddressCarriesOn())
        return true;
    m_bNextAddressKnown = SetLongAddress(address);
    m_nNextAddress = address;
    return m_bNextAddressKnown;
}

void DUZAvid::BlockDone(int length, bool ok)
{
    // Only a block that moved every byte leaves the address where expected.
    m_bNextAddressKnown = m_bNextAddressKnown && ok && m_nLastResult == length;
    m_nNextAddress += length;
}

// An ISP request waits at least the default time, and twice the time its
// clock cycles take at a slow ISP clock.
int DUZAvid::IspTimeout(double cycles) const
{
    const int ms = static_cast<int>(2 * cycles * 1000 / IspClockHz(m_nIspClock) + 0.5);
    return ms > kDefaultTimeout ? ms : kDefaultTimeout;
}

int DUZAvid::MemoryTimeout(int length) const
{
    const int perByte = static_cast<int>(2 * kIspCyclesPerByte * 1000 / IspClockHz(m_nIspClock) + 0.5);
    return BlockTimeout(perByte > kBlockTimeoutPerByte ? perByte : kBlockTimeoutPerByte, length);
}

bool DUZAvid::ReadFlash(uint32_t address, uint8_t* buffer, int length)
{
    return MemoryBlock("ReadFlash", "ReadFlash: USB Error", kReadFlash, address, buffer, length);
}

bool DUZAvid::WriteEEPROM(uint32_t address, const uint8_t* data, int length)
{
    return MemoryBlock("WriteEEPROM", "Write EEPROM: USB Error", kWriteEeprom, address,
                       const_cast<uint8_t*>(data), length);
}

bool DUZAvid::ReadEEPROM(uint32_t address, uint8_t* buffer, int length)
{
    return MemoryBlock("ReadEEPROM", "Read EEPROM: USB Error", kReadEeprom, address, buffer, length);
}

bool DUZAvid::WriteEEPROMByte(uint32_t address, uint8_t value)
{
    uint8_t answer[4];
    NoteWriteSent();
    return Transmit(0xC0, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), value, answer);
}

bool DUZAvid::LoadEEPROMPageByte(uint32_t address, int pageSize, uint8_t value)
{
    uint8_t answer[4];
    return Transmit(0xC1, 0x00, static_cast<uint8_t>(address & (pageSize - 1)), value, answer);
}

bool DUZAvid::WriteEEPROMPage(uint32_t address, int pageSize)
{
    uint8_t answer[4];
    const uint32_t page = address & ~static_cast<uint32_t>(pageSize - 1);
    NoteWriteSent();
    return Transmit(0xC2, static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page), 0x00, answer);
}

bool DUZAvid::ReadByteInstruction(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* value)
{
    uint8_t answer[4];
    if (!Transmit(c0, c1, c2, 0xFF, answer))
        return false;
    *value = answer[3];
    return true;
}

bool DUZAvid::ReadLowFuse(uint8_t* value)
{
    return ReadByteInstruction(0x50, 0x00, 0x00, value);
}

bool DUZAvid::ReadHighFuse(uint8_t* value)
{
    return ReadByteInstruction(0x58, 0x08, 0x00, value);
}

bool DUZAvid::ReadExtendedFuse(uint8_t* value)
{
    return ReadByteInstruction(0x50, 0x08, 0x00, value);
}

bool DUZAvid::ReadLockByte(uint8_t* value)
{
    return ReadByteInstruction(0x58, 0x00, 0x00, value);
}

bool DUZAvid::ReadCalibrationBytes(uint32_t* value)
{
    for (uint8_t k = 0; k < 4; ++k)
    {
        uint8_t byte = 0;
        if (!ReadByteInstruction(0x38, 0x00, k, &byte))
            return false;
        *value = (*value & ~(0xFFu << (8 * k))) | (static_cast<uint32_t>(byte) << (8 * k));
    }
    return true;
}

bool DUZAvid::WriteLowFuse(uint8_t value)
{
    uint8_t answer[4];
    return Transmit(0xAC, 0xA0, 0x00, value, answer);
}

bool DUZAvid::WriteHighFuse(uint8_t value)
{
    uint8_t answer[4];
    return Transmit(0xAC, 0xA8, 0x00, value, answer);
}

bool DUZAvid::WriteExtendedFuse(uint8_t value)
{
    uint8_t answer[4];
    return Transmit(0xAC, 0xA4, 0x00, value, answer);
}

bool DUZAvid::WriteLockByte(uint8_t value)
{
    uint8_t answer[4];
    return Transmit(0xAC, 0xE0, 0x00, value | 0xC0, answer);
}

bool DUZAvid::UARTStart()
{
    return m_bOpen
           && LoggedRequest("UARTStart", "UARTStart: USB Error", kTypeOut, kUartStart, 0, 0, nullptr, 0,
                            kExtensionTimeout);
}

bool DUZAvid::UARTStop()
{
    return m_bOpen && LoggedRequest("UARTStop", "UARTStop: USB Error", kTypeOut, kUartStop, 0, 0, nullptr, 0,
                                    kExtensionTimeout);
}

bool DUZAvid::UARTSend(const char* text)
{
    if (!m_bOpen)
        return false;
    const int length = static_cast<int>(std::strlen(text));
    return LoggedRequest("UARTSend", "UARTSend: USB Error", kTypeOut, kUartSend, 0, 0,
                         reinterpret_cast<uint8_t*>(const_cast<char*>(text)), length, UartDataTimeout(length));
}

ExtensionResult DUZAvid::UARTGetWaiting(uint8_t* count)
{
    if (!m_bOpen)
        return ExtensionResult::Failed;
    uint8_t answer = 0;
    const int result = ControlRequest(kTypeIn, kUartGetWaiting, 0, 0, &answer, 1, kDefaultTimeout);
    if (result < 0)
    {
        LogFailure("UARTGetWaiting", "UARTGetWaiting: USB Error");
        return ExtensionResult::Failed;
    }
    if (result != 1)
        return ExtensionResult::Unsupported;
    *count = answer;
    return ExtensionResult::Ok;
}

bool DUZAvid::UARTReadData(uint8_t* buffer, int count, int* received)
{
    *received = 0;
    if (!m_bOpen)
        return false;
    const int result = ControlRequest(kTypeIn, kUartRead, 0, 0, buffer, count, UartDataTimeout(count));
    if (result < 0)
    {
        LogFailure("UARTReadData", "UARTReadData: USB Error");
        return false;
    }
    *received = result < count ? result : count;
    return true;
}

// An MPU6050 request: its answer must have exactly the asked length.
ExtensionResult DUZAvid::MpuRequest(const char* operation, int request, uint8_t* answer, int length)
{
    if (!m_bOpen)
        return ExtensionResult::Failed;
    const int result = ControlRequest(kTypeIn, request, 0, 0, answer, length, kDefaultTimeout);
    if (result < 0)
    {
        LogFailure(operation, wxString::Format("%s: USB Error %d %s", operation, result, usb_strerror()));
        return ExtensionResult::Failed;
    }
    return result == length ? ExtensionResult::Ok : ExtensionResult::Unsupported;
}

ExtensionResult DUZAvid::MPU6050Start()
{
    uint8_t answer = 0;
    return MpuRequest("MPU6050Start", kMpuStart, &answer, 1);
}

ExtensionResult DUZAvid::MPU6050TakeReadings()
{
    uint8_t answer[6] = {};
    const ExtensionResult result = MpuRequest("MPU6050TakeReadings", kMpuReadings, answer, 6);
    if (result == ExtensionResult::Ok)
    {
        m_nAccelX = static_cast<int8_t>(answer[0]);
        m_nAccelY = static_cast<int8_t>(answer[2]);
        m_nAccelZ = static_cast<int8_t>(answer[4]);
    }
    return result;
}
