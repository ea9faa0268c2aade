// Every operation of the driver against the request it must put on the bus.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programmer/DUZAvid.h"
#include "usbasp_sim/Sim.h"

namespace
{
struct Expected
{
    int type, request, value, index, length, timeout;
};

struct Case
{
    const char* name;
    std::function<void(DUZAvid&)> run;
    std::vector<Expected> requests;
};

constexpr int In = 0xC0;
constexpr int Out = 0x40;

std::vector<uint8_t> g_block(512, 0x5A);
uint8_t g_buffer[512];

const std::vector<Case> kCases = {
    {"PowerOn", [](DUZAvid& d) { d.PowerOn(); }, {{In, 1, 0, 0, 0, 100}, {In, 5, 0, 0, 1, 100}}},
    {"PowerOff", [](DUZAvid& d) { d.PowerOff(); }, {{In, 2, 0, 0, 0, 100}}},
    {"Transmit", [](DUZAvid& d) { uint8_t a[4]; d.Transmit(0x12, 0x34, 0x56, 0x78, a); },
     {{In, 3, 0x3412, 0x7856, 4, 100}}},
    {"ReadSignature", [](DUZAvid& d) { d.ReadSignature(); },
     {{In, 3, 0x0030, 0xFF00, 4, 100}, {In, 3, 0x0030, 0xFF01, 4, 100}, {In, 3, 0x0030, 0xFF02, 4, 100}}},
    {"ChipErase", [](DUZAvid& d) { d.ChipErase(9000, false); }, {{In, 3, 0x80AC, 0x0000, 4, 100}}},
    {"WriteEEPROMByte", [](DUZAvid& d) { d.WriteEEPROMByte(0x3FE, 0x5A); }, {{In, 3, 0x03C0, 0x5AFE, 4, 100}}},
    {"LoadEEPROMPageByte", [](DUZAvid& d) { d.LoadEEPROMPageByte(0x3FE, 8, 0x5A); },
     {{In, 3, 0x00C1, 0x5A06, 4, 100}}},
    {"WriteEEPROMPage", [](DUZAvid& d) { d.WriteEEPROMPage(0x3FE, 8); }, {{In, 3, 0x03C2, 0x00F8, 4, 100}}},
    {"SetISPClock", [](DUZAvid& d) { d.SetISPClock(11); }, {{In, 10, 11, 0, 1, 100}}},
    {"SetLongAddress in the second 64 KiB", [](DUZAvid& d) { d.SetLongAddress(0x12345); },
     {{In, 9, 0x2345, 0x0001, 0, 20}}},
    {"WriteFlash page 0x180", [](DUZAvid& d) { d.WriteFlash(0x12345, g_block.data(), 64, 0x180, 1); },
     {{In, 9, 0x2345, 0x0001, 0, 20}, {Out, 6, 0x2345, 0x1180, 64, 1280}}},
    {"WriteFlash page 64", [](DUZAvid& d) { d.WriteFlash(0x80, g_block.data(), 64, 64, 1); },
     {{In, 9, 0x0080, 0, 0, 20}, {Out, 6, 0x0080, 0x0140, 64, 1280}}},
    {"WriteFlash page 256 all flags", [](DUZAvid& d) { d.WriteFlash(0x3FF00, g_block.data(), 256, 256, 0x3F); },
     {{In, 9, 0xFF00, 0x0003, 0, 20}, {Out, 6, 0xFF00, 0x1F00, 256, 5120}}},
    {"ReadFlash", [](DUZAvid& d) { d.ReadFlash(0x100, g_buffer, 128); },
     {{In, 9, 0x0100, 0, 0, 20}, {In, 4, 0x0100, 0, 128, 2560}}},
    {"WriteEEPROM", [](DUZAvid& d) { d.WriteEEPROM(0x20, g_block.data(), 32); },
     {{In, 9, 0x0020, 0, 0, 20}, {Out, 8, 0x0020, 0, 32, 640}}},
    {"ReadEEPROM", [](DUZAvid& d) { d.ReadEEPROM(0x3E0, g_buffer, 32); },
     {{In, 9, 0x03E0, 0, 0, 20}, {In, 7, 0x03E0, 0, 32, 640}}},
    {"ReadLowFuse", [](DUZAvid& d) { uint8_t v; d.ReadLowFuse(&v); }, {{In, 3, 0x0050, 0xFF00, 4, 100}}},
    {"ReadHighFuse", [](DUZAvid& d) { uint8_t v; d.ReadHighFuse(&v); }, {{In, 3, 0x0858, 0xFF00, 4, 100}}},
    {"ReadExtendedFuse", [](DUZAvid& d) { uint8_t v; d.ReadExtendedFuse(&v); }, {{In, 3, 0x0850, 0xFF00, 4, 100}}},
    {"ReadLockByte", [](DUZAvid& d) { uint8_t v; d.ReadLockByte(&v); }, {{In, 3, 0x0058, 0xFF00, 4, 100}}},
    {"ReadCalibrationBytes", [](DUZAvid& d) { uint32_t v = 0; d.ReadCalibrationBytes(&v); },
     {{In, 3, 0x0038, 0xFF00, 4, 100}, {In, 3, 0x0038, 0xFF01, 4, 100}, {In, 3, 0x0038, 0xFF02, 4, 100},
      {In, 3, 0x0038, 0xFF03, 4, 100}}},
    {"WriteLowFuse", [](DUZAvid& d) { d.WriteLowFuse(0xE2); }, {{In, 3, 0xA0AC, 0xE200, 4, 100}}},
    {"WriteHighFuse", [](DUZAvid& d) { d.WriteHighFuse(0xDE); }, {{In, 3, 0xA8AC, 0xDE00, 4, 100}}},
    {"WriteExtendedFuse", [](DUZAvid& d) { d.WriteExtendedFuse(0xFD); }, {{In, 3, 0xA4AC, 0xFD00, 4, 100}}},
    {"WriteLockByte sets the two top bits", [](DUZAvid& d) { d.WriteLockByte(0x0C); },
     {{In, 3, 0xE0AC, 0xCC00, 4, 100}}},
    // The extension requests wait at least 100 ms, longer blocks 2 ms a byte.
    {"UARTStart", [](DUZAvid& d) { d.UARTStart(); }, {{Out, 0x40, 0, 0, 0, 100}}},
    {"UARTStop", [](DUZAvid& d) { d.UARTStop(); }, {{Out, 0x41, 0, 0, 0, 100}}},
    {"UARTSend", [](DUZAvid& d) { d.UARTSend("hello"); }, {{Out, 0x42, 0, 0, 5, 100}}},
    {"UARTSend empty", [](DUZAvid& d) { d.UARTSend(""); }, {{Out, 0x42, 0, 0, 0, 100}}},
    {"UARTSend long", [](DUZAvid& d) { d.UARTSend(std::string(60, 'x').c_str()); }, {{Out, 0x42, 0, 0, 60, 120}}},
    {"UARTGetWaiting", [](DUZAvid& d) { uint8_t n; d.UARTGetWaiting(&n); }, {{In, 0x43, 0, 0, 1, 100}}},
    {"UARTReadData", [](DUZAvid& d) { int n; d.UARTReadData(g_buffer, 7, &n); }, {{In, 0x44, 0, 0, 7, 100}}},
    {"UARTReadData long", [](DUZAvid& d) { int n; d.UARTReadData(g_buffer, 127, &n); },
     {{In, 0x44, 0, 0, 127, 254}}},
    {"MPU6050Start", [](DUZAvid& d) { d.MPU6050Start(); }, {{In, 0x46, 0, 0, 1, 100}}},
    {"MPU6050TakeReadings", [](DUZAvid& d) { d.MPU6050TakeReadings(); }, {{In, 0x47, 0, 0, 6, 100}}},
};
}

TEST(DUZAvidRequests, EveryOperationSendsItsRequestFields)
{
    usbasp_sim::Reset();
    usbasp_sim::SetChip("ATmega2560");
    DUZAvid prog;
    ASSERT_TRUE(prog.Open());
    ASSERT_TRUE(prog.PowerOn());
    // The capabilities are asked once, at the first block that follows on
    // from the one before.
    usbasp_sim::ClearRequestLog();
    prog.ReadEEPROM(0x200, g_buffer, 1);
    prog.ReadEEPROM(0x201, g_buffer, 1);
    const auto log = usbasp_sim::RequestLog();
    ASSERT_EQ(log.size(), 4u);
    ASSERT_EQ(log[2].request, 127);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        usbasp_sim::ClearRequestLog();
        c.run(prog);
        const auto log = usbasp_sim::RequestLog();
        ASSERT_EQ(log.size(), c.requests.size());
        for (size_t i = 0; i < log.size(); ++i)
        {
            const Expected& e = c.requests[i];
            EXPECT_EQ(log[i].requestType, e.type) << "request " << i;
            EXPECT_EQ(log[i].request, e.request) << "request " << i;
            EXPECT_EQ(log[i].value, e.value) << "request " << i;
            EXPECT_EQ(log[i].index, e.index) << "request " << i;
            EXPECT_EQ(log[i].length, e.length) << "request " << i;
            EXPECT_EQ(log[i].timeout, e.timeout) << "request " << i;
        }
    }
}

TEST(DUZAvidRequests, EveryOperationOnAClosedObjectFailsWithoutTraffic)
{
    usbasp_sim::Reset();
    DUZAvid prog;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        c.run(prog);
    }
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());

    // An object that was open once and closed again behaves the same.
    ASSERT_TRUE(prog.Open());
    prog.Close();
    ASSERT_FALSE(prog.IsOpen());
    usbasp_sim::ClearRequestLog();
    uint8_t v = 0x11;
    EXPECT_FALSE(prog.PowerOn());
    EXPECT_FALSE(prog.ReadLowFuse(&v));
    EXPECT_EQ(v, 0x11);
    uint8_t count = 7;
    EXPECT_EQ(prog.UARTGetWaiting(&count), ExtensionResult::Failed);
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(usbasp_sim::RequestLog().empty());
}
