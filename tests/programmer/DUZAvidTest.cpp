// The driver against the virtual USBasp: search, results, failures and logs.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "programmer/DUZAvid.h"
#include "usbasp_sim/Sim.h"

using usbasp_sim::VirtualDevice;

namespace
{
class DUZAvidTest : public testing::Test
{
protected:
    void SetUp() override { usbasp_sim::Reset(); }

    void OpenAndPower()
    {
        ASSERT_TRUE(prog.Open());
        ASSERT_TRUE(prog.PowerOn());
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : log.records)
            texts.push_back(r.text);
        return texts;
    }

    LogCapture log;
    DUZAvid prog;
};

VirtualDevice Device(const std::string& product, int bus = 1, uint16_t vendor = 0x16C0, uint16_t productId = 0x05DC)
{
    VirtualDevice d;
    d.productString = product;
    d.bus = bus;
    d.vendor = vendor;
    d.product = productId;
    return d;
}

// Index of the device the open object talks to.
int DeviceInUse(DUZAvid& prog)
{
    usbasp_sim::ClearRequestLog();
    prog.PowerOff();
    const auto requests = usbasp_sim::RequestLog();
    return requests.empty() ? -1 : requests.front().device;
}
}

TEST_F(DUZAvidTest, OpensTheFirstMatchingProgrammerInBusAndDeviceOrder)
{
    VirtualDevice unopenable = Device("USBasp");
    unopenable.openFails = true;
    usbasp_sim::SetDevices({
        Device("USBasp", 3),                   // 0: a later bus
        Device("USBasp", 2, 0x16C0, 0x05DD),   // 1: other product id
        Device("USBasp", 2, 0x16C1),           // 2: other vendor
        Device("USBaspX", 2),                  // 3: only begins with the name
        Device("usbasp", 2),                   // 4: other case
        unopenable,                            // 5: bus 1 but cannot be opened
        Device("USBasp", 2),                   // 6: the first that fits
        Device("USBasp", 2),                   // 7
    });
    ASSERT_TRUE(prog.Open());
    EXPECT_TRUE(prog.IsOpen());
    EXPECT_EQ(DeviceInUse(prog), 6);
    EXPECT_EQ(usbasp_sim::OpenHandles(), 1) << "rejected devices are closed again";
    prog.Close();
    EXPECT_FALSE(prog.IsOpen());
    EXPECT_EQ(usbasp_sim::OpenHandles(), 0);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(DUZAvidTest, OpenFailsWhenNoProgrammerFits)
{
    for (const char* faults : {"no-device", "wrong-product", "open-fails"})
    {
        SCOPED_TRACE(faults);
        ASSERT_TRUE(usbasp_sim::SetFaults(faults));
        EXPECT_FALSE(prog.Open());
        EXPECT_FALSE(prog.IsOpen());
        EXPECT_EQ(usbasp_sim::OpenHandles(), 0);
    }
    usbasp_sim::SetDevices({Device("USBasp", 1, 0x03EB, 0x05DC), Device("USBasp ", 1)});
    usbasp_sim::SetFaults("");
    EXPECT_FALSE(prog.Open());
    EXPECT_TRUE(log.records.empty());
}

TEST_F(DUZAvidTest, ReadsTheSignatureLowestByteFirst)
{
    OpenAndPower();
    EXPECT_EQ(prog.ReadSignature(), 0x0F951Eu);
    usbasp_sim::SetChip("ATtiny85");
    ASSERT_TRUE(prog.PowerOn());
    EXPECT_EQ(prog.ReadSignature(), 0x0B931Eu);
}

TEST_F(DUZAvidTest, PowerOnFailsWhenTheChipRefusesProgrammingMode)
{
    usbasp_sim::SetFaults("enable-fails=1");
    ASSERT_TRUE(prog.Open());
    EXPECT_FALSE(prog.PowerOn());
    const auto requests = usbasp_sim::RequestLog();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].result, 1) << "the request itself succeeded";
    EXPECT_EQ(requests[1].data, std::vector<uint8_t>{1});
    EXPECT_TRUE(prog.PowerOn());
}

TEST_F(DUZAvidTest, MemoryRoundTripsAcrossTheAddressRange)
{
    struct Span
    {
        const char* chip;
        uint32_t address;
        int pageSize;
    };
    for (const Span& s : {Span{"ATmega328P", 0x7F80, 128}, Span{"ATmega1284P", 0x1F000, 256},
                          Span{"ATmega2560", 0x3FF00, 256}, Span{"ATtiny13", 0x3E0, 32}})
    {
        SCOPED_TRACE(s.chip);
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(s.chip));
        OpenAndPower();
        std::vector<uint8_t> page(s.pageSize);
        for (int i = 0; i < s.pageSize; ++i)
            page[i] = static_cast<uint8_t>(i * 7 + 3);
        ASSERT_TRUE(prog.WriteFlash(s.address, page.data(), s.pageSize, s.pageSize, 1));
        // Reads stay below 256 bytes: the firmware takes the low byte of the length.
        std::vector<uint8_t> back(s.pageSize);
        for (int done = 0; done < s.pageSize; done += 32)
            ASSERT_TRUE(prog.ReadFlash(s.address + done, back.data() + done, 32));
        EXPECT_EQ(back, page);
        const auto flash = usbasp_sim::Flash();
        EXPECT_TRUE(std::equal(page.begin(), page.end(), flash.begin() + s.address));

        const uint8_t eep[4] = {1, 2, 3, 4};
        ASSERT_TRUE(prog.WriteEEPROM(8, eep, 4));
        uint8_t eepBack[6] = {};
        ASSERT_TRUE(prog.ReadEEPROM(7, eepBack, 6));
        EXPECT_EQ(std::vector<uint8_t>(eepBack, eepBack + 6), (std::vector<uint8_t>{0xFF, 1, 2, 3, 4, 0xFF}));
        prog.Close();
    }
}

TEST_F(DUZAvidTest, FusesLockAndCalibration)
{
    usbasp_sim::SetChip("ATmega8");
    OpenAndPower();
    EXPECT_TRUE(prog.WriteLowFuse(0xE4));
    EXPECT_TRUE(prog.WriteHighFuse(0xC9));
    EXPECT_TRUE(prog.WriteLockByte(0x0C));
    uint8_t low = 0, high = 0, ext = 0, lock = 0;
    EXPECT_TRUE(prog.ReadLowFuse(&low));
    EXPECT_TRUE(prog.ReadHighFuse(&high));
    EXPECT_TRUE(prog.ReadExtendedFuse(&ext));
    EXPECT_TRUE(prog.ReadLockByte(&lock));
    EXPECT_EQ(low, 0xE4);
    EXPECT_EQ(high, 0xC9);
    EXPECT_EQ(ext, 0xFF) << "no extended fuse on this part";
    EXPECT_EQ(lock, 0xCC);
    uint32_t calibration = 0;
    EXPECT_TRUE(prog.ReadCalibrationBytes(&calibration));
    const auto bytes = usbasp_sim::Calibration();
    EXPECT_EQ(calibration, bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

TEST_F(DUZAvidTest, CalibrationKeepsTheBytesReadBeforeAFailure)
{
    usbasp_sim::SetCalibration({0x11, 0x22, 0x33, 0x44});
    OpenAndPower();
    usbasp_sim::SetFaults("unplug-after=2");
    uint32_t calibration = 0;
    EXPECT_FALSE(prog.ReadCalibrationBytes(&calibration));
    EXPECT_EQ(calibration, 0x2211u);
}

// Without the poll the wait is the chip's erase time, or half a second when
// that is not known; a failed transfer waits too, since the chip may have
// heard the instruction.
TEST_F(DUZAvidTest, ChipEraseWaitsTheChipsTimeEvenWhenItFails)
{
    struct Case
    {
        uint32_t eraseUs;
        int atLeastMs;
    };
    for (const Case c : {Case{9000, 9}, Case{0, 500}})
    {
        SCOPED_TRACE(c.eraseUs);
        usbasp_sim::Reset();
        usbasp_sim::SetFlash(0, {0x00, 0x12});
        OpenAndPower();
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(prog.ChipErase(c.eraseUs, false));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.atLeastMs));
        EXPECT_EQ(usbasp_sim::Flash()[1], 0xFF);

        prog.Close();
        start = std::chrono::steady_clock::now();
        EXPECT_FALSE(prog.ChipErase(c.eraseUs, false));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.atLeastMs));
    }
}

// With the poll the wait ends when the chip says it is ready, however long
// its erase really takes; a chip that stays busy far beyond its time fails.
TEST_F(DUZAvidTest, ChipErasePollsUntilTheChipIsReady)
{
    usbasp_sim::SetFlash(0, {0x00, 0x12});
    ASSERT_TRUE(usbasp_sim::SetFaults("erase-time=400000")); // the data says 9 ms
    OpenAndPower();
    EXPECT_TRUE(prog.ChipErase(9000, true));
    int polls = 0;
    for (const auto& r : usbasp_sim::RequestLog())
        polls += r.request == 3 && (r.value & 0xFF) == 0xF0;
    EXPECT_GE(polls, 2);
    // Ready means ready: a page written now lands.
    const std::vector<uint8_t> page(128, 0x42);
    ASSERT_TRUE(prog.WriteFlash(0, page.data(), 128, 128, 1));
    EXPECT_EQ(usbasp_sim::Flash()[127], 0x42);

    ASSERT_TRUE(usbasp_sim::SetFaults("erase-time=100000000"));
    EXPECT_FALSE(prog.ChipErase(9000, true));
}

TEST_F(DUZAvidTest, UartWaitingCountIsAnUnsignedByte)
{
    ASSERT_TRUE(prog.Open());
    for (uint8_t answer : {0x05, 0x00, 0x7F, 0x80, 0xFE, 0xFF})
    {
        usbasp_sim::SetCannedReply(0x43, {answer});
        uint8_t count = 0x11;
        EXPECT_EQ(prog.UARTGetWaiting(&count), ExtensionResult::Ok) << int(answer);
        EXPECT_EQ(count, answer);
    }
}

TEST_F(DUZAvidTest, ExtensionAnswersOfTheWrongLengthMeanUnsupported)
{
    ASSERT_TRUE(prog.Open());
    // A firmware without the extensions answers with no data and no error.
    usbasp_sim::SetFaults("no-extensions");
    uint8_t count = 0x11;
    EXPECT_EQ(prog.UARTGetWaiting(&count), ExtensionResult::Unsupported);
    EXPECT_EQ(count, 0x11);
    EXPECT_EQ(prog.MPU6050Start(), ExtensionResult::Unsupported);
    EXPECT_EQ(prog.MPU6050TakeReadings(), ExtensionResult::Unsupported);

    usbasp_sim::SetFaults("");
    ASSERT_EQ(prog.MPU6050Start(), ExtensionResult::Ok);
    usbasp_sim::SetAccel(0x2000, 0x2000, 0x2000);
    ASSERT_EQ(prog.MPU6050TakeReadings(), ExtensionResult::Ok);
    for (std::vector<uint8_t> answer : {std::vector<uint8_t>{1, 2, 3, 4, 5}, std::vector<uint8_t>{}})
    {
        usbasp_sim::SetCannedReply(0x47, answer);
        EXPECT_EQ(prog.MPU6050TakeReadings(), ExtensionResult::Unsupported) << answer.size();
        EXPECT_EQ(prog.GetAccelX(), 0x20) << "a short answer keeps the old values";
    }
    usbasp_sim::SetCannedReply(0x43, {3, 4});
    EXPECT_EQ(prog.UARTGetWaiting(&count), ExtensionResult::Ok) << "only one byte is asked for";
    EXPECT_TRUE(log.records.empty());
}

TEST_F(DUZAvidTest, UartBridgeTalksToTheTarget)
{
    usbasp_sim::SetUartGreeting("hi\n");
    usbasp_sim::SetUartPeer([](const std::string& in) { return "<" + in + ">"; });
    ASSERT_TRUE(prog.Open());
    ASSERT_TRUE(prog.UARTStart());
    ASSERT_TRUE(prog.UARTSend("ping"));
    uint8_t waiting = 0;
    ASSERT_EQ(prog.UARTGetWaiting(&waiting), ExtensionResult::Ok);
    ASSERT_EQ(waiting, 9);
    uint8_t buffer[16];
    int received = -1;
    // Asking for more than is waiting gives what there is, and says how much.
    ASSERT_TRUE(prog.UARTReadData(buffer, 16, &received));
    ASSERT_EQ(received, 9);
    EXPECT_EQ(std::string(buffer, buffer + 9), "hi\n<ping>");
    EXPECT_EQ(usbasp_sim::UartReceived(), "ping");
    prog.UARTStop();
    EXPECT_FALSE(usbasp_sim::UartRunning());
}

TEST_F(DUZAvidTest, AccelerometerStoresTheSignedHighBytes)
{
    ASSERT_TRUE(prog.Open());
    EXPECT_EQ(prog.GetAccelX(), 0);
    ASSERT_EQ(prog.MPU6050Start(), ExtensionResult::Ok);
    usbasp_sim::SetAccel(0x10FF, static_cast<int16_t>(0xF001), 0x7F00);
    ASSERT_EQ(prog.MPU6050TakeReadings(), ExtensionResult::Ok);
    EXPECT_EQ(prog.GetAccelX(), 16);
    EXPECT_EQ(prog.GetAccelY(), -16);
    EXPECT_EQ(prog.GetAccelZ(), 127);

    // A failed reading keeps the old values.
    usbasp_sim::SetFaults("unplug-after=0");
    EXPECT_EQ(prog.MPU6050TakeReadings(), ExtensionResult::Failed);
    EXPECT_EQ(prog.GetAccelY(), -16);
}

TEST_F(DUZAvidTest, FailuresWriteTheirRecords)
{
    struct Failure
    {
        const char* name;
        int unplugAfter;
        std::function<bool(DUZAvid&)> run;
        std::vector<std::string> texts;
        std::string function;
    };
    uint8_t buffer[32] = {};
    const std::vector<Failure> failures = {
        {"SetLongAddress", 0, [](DUZAvid& d) { return d.SetLongAddress(0x100); },
         {"SetLongAddress: USB Error"}, "SetLongAddress"},
        {"WriteFlash stops at a failed address", 0,
         [&](DUZAvid& d) { return d.WriteFlash(0, buffer, 32, 32, 1); }, {"SetLongAddress: USB Error"}, "SetLongAddress"},
        {"WriteFlash", 1, [&](DUZAvid& d) { return d.WriteFlash(0, buffer, 32, 32, 1); },
         {"Write Flash: USB Error"}, "WriteFlash"},
        {"ReadFlash goes on after a failed address", 0, [&](DUZAvid& d) { return d.ReadFlash(0, buffer, 32); },
         {"SetLongAddress: USB Error", "ReadFlash: USB Error"}, "ReadFlash"},
        {"WriteEEPROM", 1, [&](DUZAvid& d) { return d.WriteEEPROM(0, buffer, 32); },
         {"Write EEPROM: USB Error"}, "WriteEEPROM"},
        {"ReadEEPROM", 1, [&](DUZAvid& d) { return d.ReadEEPROM(0, buffer, 32); },
         {"Read EEPROM: USB Error"}, "ReadEEPROM"},
        {"ReadSignature", 1, [](DUZAvid& d) { return d.ReadSignature() != 0; }, {"USB Error"}, "ReadSignature"},
        {"UARTStart", 0, [](DUZAvid& d) { return d.UARTStart(); }, {"UARTStart: USB Error"}, "UARTStart"},
        {"UARTStop", 0, [](DUZAvid& d) { d.UARTStop(); return false; }, {"UARTStop: USB Error"}, "UARTStop"},
        {"UARTSend", 0, [](DUZAvid& d) { return d.UARTSend("x"); }, {"UARTSend: USB Error"}, "UARTSend"},
        {"UARTGetWaiting", 0,
         [](DUZAvid& d) { uint8_t n; return d.UARTGetWaiting(&n) != ExtensionResult::Failed; },
         {"UARTGetWaiting: USB Error"}, "UARTGetWaiting"},
        {"UARTReadData", 0, [&](DUZAvid& d) { int n; return d.UARTReadData(buffer, 4, &n); },
         {"UARTReadData: USB Error"}, "UARTReadData"},
        {"MPU6050Start", 0, [](DUZAvid& d) { return d.MPU6050Start() != ExtensionResult::Failed; },
         {"MPU6050Start: USB Error -19 No such device"}, "MPU6050Start"},
        {"MPU6050TakeReadings", 0,
         [](DUZAvid& d) { return d.MPU6050TakeReadings() != ExtensionResult::Failed; },
         {"MPU6050TakeReadings: USB Error -19 No such device"}, "MPU6050TakeReadings"},
    };
    OpenAndPower();
    for (const Failure& f : failures)
    {
        SCOPED_TRACE(f.name);
        log.records.clear();
        usbasp_sim::SetFaults("unplug-after=" + std::to_string(f.unplugAfter));
        EXPECT_FALSE(f.run(prog));
        EXPECT_EQ(Texts(), f.texts);
        for (const auto& r : log.records)
        {
            EXPECT_EQ(r.level, wxLOG_Error);
            EXPECT_EQ(r.module, "DUZAvid");
        }
        if (!log.records.empty())
        {
            EXPECT_EQ(log.records.back().function, f.function);
        }
        EXPECT_TRUE(prog.IsOpen()) << "a failed transfer leaves the object open";
    }
}

TEST_F(DUZAvidTest, OperationsWithoutRecordsStaySilentOnFailure)
{
    OpenAndPower();
    usbasp_sim::SetFaults("unplug-after=0");
    uint8_t answer[4], v;
    uint32_t word = 0;
    EXPECT_FALSE(prog.PowerOn());
    EXPECT_FALSE(prog.PowerOff());
    EXPECT_FALSE(prog.Transmit(0x30, 0, 0, 0xFF, answer));
    EXPECT_FALSE(prog.ReadLowFuse(&v));
    EXPECT_FALSE(prog.WriteLockByte(0));
    EXPECT_FALSE(prog.ReadCalibrationBytes(&word));
    EXPECT_TRUE(log.records.empty());
}

TEST_F(DUZAvidTest, ClosedObjectLogsOnlyTheSignatureRecord)
{
    EXPECT_EQ(prog.ReadSignature(), 0u);
    uint8_t count = 0;
    EXPECT_EQ(prog.UARTGetWaiting(&count), ExtensionResult::Failed);
    uint8_t buffer[4];
    EXPECT_FALSE(prog.ReadFlash(0, buffer, 4));
    EXPECT_EQ(prog.MPU6050Start(), ExtensionResult::Failed);
    EXPECT_EQ(Texts(), std::vector<std::string>{"USB Error"});
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());
}

TEST_F(DUZAvidTest, TraceShowsEveryTransferWhenAsked)
{
    ASSERT_TRUE(prog.Open());
    setenv("VORNIX_USB_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    uint8_t answer[4];
    prog.PowerOn();
    prog.Transmit(0x30, 0x00, 0x01, 0xFF, answer);
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("VORNIX_USB_TRACE");
    EXPECT_NE(trace.find("req=0x01 value=0x0000 index=0x0000 len=0 timeout=100 -> 0"), std::string::npos) << trace;
    EXPECT_NE(trace.find("req=0x03 value=0x0030 index=0xFF01 len=4 timeout=100 -> 4 [00 30 00 95]"), std::string::npos)
        << trace;

    testing::internal::CaptureStderr();
    prog.PowerOff();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DUZAvidTest, NoRecordsWhileLoggingIsOff)
{
    ASSERT_TRUE(prog.Open());
    usbasp_sim::SetFaults("unplug-after=0");
    {
        wxLogNull quiet;
        uint8_t count = 0;
        EXPECT_EQ(prog.UARTGetWaiting(&count), ExtensionResult::Failed);
        EXPECT_EQ(prog.MPU6050TakeReadings(), ExtensionResult::Failed);
    }
    EXPECT_TRUE(log.records.empty());
    EXPECT_FALSE(prog.UARTStart());
    EXPECT_EQ(Texts(), std::vector<std::string>{"UARTStart: USB Error"});
}
