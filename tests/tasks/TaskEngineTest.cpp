// The programming task against the virtual USBasp, with a recording host in
// place of the progress window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <usbasp_sim/Sim.h>

#include "RecordingHost.h"
#include "support/TestFiles.h"
#include "TestChips.h"

#include "chips/AVRChip.h"
#include "programmer/AccessHint.h"
#include "programmer/DUZAvid.h"
#include "programmer/IspClock.h"
#include "programmer/USBaspRequests.h"
#include "session/ProgrammingRequests.h"
#include "settings/Settings.h"
#include "tasks/IspClockMemory.h"
#include "tasks/ProgressText.h"
#include "tasks/TaskEngine.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsSubsetOf;
using Bytes = std::vector<uint8_t>;
using namespace usbasp;

namespace
{
const char* const SUCCESS_BANNER = "S  A L L    T A S K S   C O M P L E T E D    S U C C E S S F U L L Y";
const char* const FAILED_BANNER = "E * * * T A S K   F A I L E D ! * * *";
const char* const RETRY_BANNER = "E * * * P L E A S E   R E T R Y   A G A I N * * *";
const char* const FAILED_BOX = "Error: Task Failed ! Please Retry Again.";
const char* const ABORTED_BANNER = "E * * * T A S K   A B O R T E D * * *";
const char* const SKIPPED_BANNER = "W * * * Task completed without verification * * *";
const char* const REFUSED_BANNER = "W Fuses not written: the chip was left as it was";
// Write All with no fuse byte ticked.
constexpr uint32_t WRITE_ALL = TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM | TASK_WRITE_FUSES;

Bytes Pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    // Keep the pattern free of the blank value, so every block counts.
    std::replace(bytes.begin(), bytes.end(), uint8_t(0xFF), uint8_t(0x5A));
    return bytes;
}

int CountRequests(int type, int request)
{
    const auto log = usbasp_sim::RequestLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const usbasp_sim::Request& r) {
        return r.requestType == type && r.request == request;
    }));
}

// TRANSMIT requests that carry this instruction.
int CountInstructions(uint8_t instruction)
{
    const auto log = usbasp_sim::RequestLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const usbasp_sim::Request& r) {
        return r.request == kTransmit && (r.value & 0xFF) == instruction;
    }));
}

class TaskEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        UseChip("ATmega328P");
        m_flash.assign(FLASH_IMAGE_SIZE, 0xFF);
        m_eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
    }

    void UseChip(const std::string& name)
    {
        ASSERT_TRUE(usbasp_sim::SetChip(name));
        m_chip = ChipRecord(name);
    }

    // A fresh virtual USBasp, host and request for the next row of a table.
    void NextRow()
    {
        usbasp_sim::Reset();
        m_host = RecordingHost();
        m_req = TaskRequest();
    }

    // The chip's 32 KiB of flash and 1 KiB of EEPROM in the images, with
    // no blank block to pass over.
    void FillImagesWithData()
    {
        std::fill(m_flash.begin(), m_flash.begin() + 32768, 0x00);
        std::fill(m_eeprom.begin(), m_eeprom.begin() + 1024, 0x00);
    }

    // Presses a button (m_bAbort, m_bSkip) once the step showing `status`
    // is a quarter through.
    void PressDuring(const std::string& status, TaskFlag TaskRequest::*button)
    {
        m_host.onYield = [this, status, button] {
            if (m_host.status == status && m_host.gaugeValue >= m_host.gaugeRange / 4)
                m_req.*button = true;
        };
    }

    bool Run(uint32_t tasks)
    {
        AimRequest(m_req, m_prog, m_chip, m_flash.data(), m_eeprom.data(), tasks);
        TaskEngine engine(m_req, m_host, m_settings);
        return engine.Run();
    }

    // The log lines between the chip check and the power-off.
    std::vector<std::string> OperationLines() const
    {
        const auto& l = m_host.lines;
        auto first = std::find_if(l.begin(), l.end(), [](const std::string& s) {
            return s.rfind("S Found: ", 0) == 0 || s == "W Continuing with user's permission";
        });
        auto last = std::find(l.begin(), l.end(), "M Powering Off ...");
        EXPECT_NE(first, l.end());
        return std::vector<std::string>(first + 1, last);
    }

    // `count` log lines from the first one equal to `first` (fewer when the log ends).
    std::vector<std::string> LinesFrom(const std::string& first, size_t count) const
    {
        const auto& l = m_host.lines;
        const auto start = std::find(l.begin(), l.end(), first);
        return std::vector<std::string>(start, start + std::min<size_t>(count, l.end() - start));
    }

    bool Logged(const std::string& line) const
    {
        return std::find(m_host.lines.begin(), m_host.lines.end(), line) != m_host.lines.end();
    }

    // The operations ended with the programmer failure's two lines.
    void ExpectOperationsEndWithProgrammerFailure() const
    {
        const auto lines = OperationLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                    ElementsAre("E Programmer Not Responding",
                                "M Please Disconnect The Programmer and Connect after few seconds"));
    }

    // The end of a run that failed after the programmer was opened.
    // A run that was to change the chip names what it left there (`state`)
    // after the banners.
    void ExpectFailedEnd(const char* powerOffLine = "S Power Turned Off", const std::vector<std::string>& state = {})
    {
        const auto& l = m_host.lines;
        std::vector<std::string> end = {"M Powering Off ...", powerOffLine, FAILED_BANNER, RETRY_BANNER};
        end.insert(end.end(), state.begin(), state.end());
        end.push_back("M Thank you");
        ASSERT_GE(l.size(), end.size());
        EXPECT_THAT(std::vector<std::string>(l.end() - end.size(), l.end()), ElementsAreArray(end));
        EXPECT_THAT(m_host.errorBoxes, ElementsAre(FAILED_BOX));
        EXPECT_FALSE(m_prog.IsOpen());
        EXPECT_EQ(usbasp_sim::OpenHandles(), 0);
        EXPECT_FALSE(m_host.closeRequested);
        EXPECT_FALSE(m_host.skipEnabled);
    }

    // The end of a run the user stopped at the fuse check's question: its
    // own warning banner, no failure banner and no error box.
    void ExpectRefusedFuseWriteEnd() const
    {
        const auto& l = m_host.lines;
        ASSERT_GE(l.size(), 4u);
        EXPECT_THAT(std::vector<std::string>(l.end() - 4, l.end()),
                    ElementsAre("M Powering Off ...", "S Power Turned Off", REFUSED_BANNER, "M Thank you"));
        EXPECT_FALSE(Logged(FAILED_BANNER));
        EXPECT_TRUE(m_host.errorBoxes.empty());
        EXPECT_TRUE(m_req.m_bFuseWriteRefused);
        EXPECT_FALSE(m_host.closeRequested);
        EXPECT_TRUE(m_req.m_bDataValid);
    }

    Settings m_settings;
    DUZAvid m_prog;
    CAVRChip m_chip;
    Bytes m_flash;
    Bytes m_eeprom;
    TaskRequest m_req;
    RecordingHost m_host;
};

TEST_F(TaskEngineTest, ReadFlashLogsEveryStepAndFillsTheImage)
{
    const Bytes chipFlash = Pattern(32768, 3);
    usbasp_sim::SetFlash(0, chipFlash);
    std::fill(m_flash.begin(), m_flash.end(), 0x00);

    EXPECT_TRUE(Run(TASK_READ_FLASH));

    EXPECT_THAT(m_host.lines,
                ElementsAre("M Autodetecting Programmer ...", "S Found USBasp on USB Port", "M Powering On ...",
                            "S Power On Success", "M ISP clock: 1.5 MHz", "M Auto Detecting AVR Chip ...",
                            "M Signature 1E 95 0F: ATmega328P", "S Found: ATmega328P",
                            "M Reading Flash Memory ...", "S Flash Memory Read Success", "M Powering Off ...",
                            "S Power Turned Off", SUCCESS_BANNER, "M Thank you"));
    EXPECT_TRUE(std::equal(chipFlash.begin(), chipFlash.end(), m_flash.begin()));
    // The first 128 KiB are cleared before reading, the rest is left alone.
    EXPECT_TRUE(std::all_of(m_flash.begin() + 32768, m_flash.begin() + 0x20000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(m_flash[0x20000], 0x00);
    // As many bytes per request as the firmware takes, the address set once.
    EXPECT_EQ(CountRequests(kTypeIn, kReadFlash), (32768 + 253) / 254);
    EXPECT_EQ(CountRequests(kTypeIn, kSetLongAddress), 1);
    EXPECT_TRUE(m_req.m_bDataValid);
    EXPECT_FALSE(m_req.m_bFlashVerified);

    EXPECT_EQ(m_host.status, "Idle");
    EXPECT_EQ(m_host.percent, "100%");
    EXPECT_EQ(m_host.gaugeRange, 32768);
    EXPECT_EQ(m_host.gaugeValue, 32768);
    EXPECT_TRUE(m_host.taskTimerStopped);
    EXPECT_TRUE(m_host.elapsedTimerStopped);
    EXPECT_TRUE(m_host.closeEnabled);
    EXPECT_FALSE(m_host.abortEnabled);
    EXPECT_FALSE(m_host.closeRequested);
    EXPECT_TRUE(m_host.errorBoxes.empty());
    EXPECT_EQ(m_host.sleptMs, 0);
    EXPECT_GE(m_host.yields, 32768 / 254);
    EXPECT_FALSE(m_prog.IsOpen());
}

TEST_F(TaskEngineTest, ReadEEPROMClearsTheWholeImageAndValidatesTheData)
{
    const Bytes chipEEPROM = Pattern(1024, 9);
    usbasp_sim::SetEeprom(0, chipEEPROM);
    std::fill(m_eeprom.begin(), m_eeprom.end(), 0x00);

    EXPECT_TRUE(Run(TASK_READ_EEPROM));

    EXPECT_THAT(OperationLines(), ElementsAre("M Reading EEPROM Memory ...", "S EEPROM Memory Read Success"));
    EXPECT_TRUE(std::equal(chipEEPROM.begin(), chipEEPROM.end(), m_eeprom.begin()));
    EXPECT_TRUE(std::all_of(m_eeprom.begin() + 1024, m_eeprom.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(CountRequests(kTypeIn, kReadEeprom), (1024 + 253) / 254);
    EXPECT_TRUE(m_req.m_bDataValid);
}

TEST_F(TaskEngineTest, ReadFusesReadsEveryByteTheChipHas)
{
    struct Case
    {
        const char* chip;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> low = {"M Reading Low Fuse Byte ...", "S Low Fuse Byte Read Successfuly"};
    const std::vector<std::string> high = {"M Reading High Fuse Byte ...", "S High Fuse Byte Read Successfuly"};
    const std::vector<std::string> ext = {"M Reading Extended Fuse Byte ...",
                                          "S Extended Fuse Byte Read Successfuly"};
    const std::vector<std::string> lock = {"M Reading Lock Byte ...", "S Lock Byte Read Successfuly"};
    const std::vector<std::string> calib = {"M Reading Calibration Byte ...", "S Calibration Byte Read Successfuly"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // A chip without an extended fuse passes over it silently.
    const Case cases[] = {
        {"ATmega328P", join({low, high, ext, lock, calib})},
        {"ATmega8", join({low, high, lock, calib})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chip);
        NextRow();
        UseChip(c.chip);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xE2);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD1);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Extended, 0xFD);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Lock, 0x3C);
        usbasp_sim::SetCalibration({0x91, 0x92, 0x93, 0x94});

        EXPECT_TRUE(Run(TASK_READ_FUSES));

        EXPECT_EQ(OperationLines(), c.lines);
        EXPECT_EQ(m_req.m_nLowFuse, 0xE2);
        EXPECT_EQ(m_req.m_nHighFuse, 0xD1);
        EXPECT_EQ(m_req.m_nExtFuse, m_chip.m_bExtFuse ? 0xFD : 0xFF);
        EXPECT_EQ(m_req.m_nLockByte, 0xFC); // unimplemented top bits read 1
        // Calibration bytes the part lacks read 0xFF.
        const auto cal = usbasp_sim::Calibration();
        EXPECT_EQ(m_req.m_nCalibration, cal[0] | cal[1] << 8 | cal[2] << 16 | uint32_t(cal[3]) << 24);
        EXPECT_EQ(m_req.m_nCalibration & 0xFF, 0x91u);
        EXPECT_TRUE(m_req.m_bDataValid);
        EXPECT_EQ(m_host.percent, "100%");
        EXPECT_EQ(m_host.gaugeRange, 2);
        // 100 ms before and after each byte, none before powering off.
        EXPECT_EQ(m_host.sleptMs, int(c.lines.size()) * 100);
    }
}

TEST_F(TaskEngineTest, ReadAllRunsFlashEEPROMAndFusesInOrder)
{
    usbasp_sim::SetFlash(0, Pattern(32768, 1));
    usbasp_sim::SetEeprom(0, Pattern(1024, 2));

    EXPECT_TRUE(Run(TASK_READ_FLASH | TASK_READ_EEPROM | TASK_READ_FUSES));

    const auto lines = OperationLines();
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "M Reading Flash Memory ...");
    EXPECT_EQ(lines[2], "M Reading EEPROM Memory ...");
    EXPECT_EQ(lines[4], "M Reading Low Fuse Byte ...");
    EXPECT_EQ(lines[13], "S Calibration Byte Read Successfuly");
    EXPECT_EQ(Bytes(m_flash.begin(), m_flash.begin() + 32768), usbasp_sim::Flash());
    EXPECT_EQ(Bytes(m_eeprom.begin(), m_eeprom.begin() + 1024), usbasp_sim::Eeprom());
    EXPECT_TRUE(m_req.m_bDataValid);
}

TEST_F(TaskEngineTest, EraseClearsTheChip)
{
    usbasp_sim::SetFlash(0, Pattern(4096, 5));

    EXPECT_TRUE(Run(TASK_ERASE_CHIP));

    EXPECT_THAT(OperationLines(), ElementsAre("M Erasing Chip ...", "S Chip Erased Successfuly"));
    EXPECT_THAT(m_host.statuses, ElementsAre("Erasing Chip ...", "Idle"));
    const Bytes flash = usbasp_sim::Flash();
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; }));
}

// Write Flash: erase, then only the pages that hold data, then verification
// that reads back only the blocks that hold data.
TEST_F(TaskEngineTest, WriteFlashSendsOnlyFilledPagesAndVerifiesThem)
{
    const Bytes program = Pattern(6 * 1024, 11);
    std::copy(program.begin(), program.end(), m_flash.begin());
    m_flash[0x7F00] = 0x12; // a lone byte in the last page but one
    usbasp_sim::SetFlash(0x4000, Pattern(512, 1));

    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH));

    EXPECT_THAT(OperationLines(),
                ElementsAre("M Erasing Chip ...", "S Chip Erased Successfuly", "M Writing Flash Memory...",
                            "S Flash Memory Written Successfully", "M Verifying Flash Memory ...",
                            "S Flash Memory Verification Success"));
    EXPECT_EQ(usbasp_sim::Flash(), Bytes(m_flash.begin(), m_flash.begin() + 32768));
    // The 6 KiB run in requests of up to 4096 bytes, then the lone page.
    EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), 2 + 1);
    // The 6 KiB run in requests of up to 254 bytes, then the lone block.
    EXPECT_EQ(CountRequests(kTypeIn, kReadFlash), (6 * 1024 + 253) / 254 + 1);
    EXPECT_TRUE(m_req.m_bFlashVerified);
    EXPECT_TRUE(m_req.m_bDataValid);
    EXPECT_FALSE(m_host.skipEnabled);
    EXPECT_EQ(m_host.percent, "100%");
}

TEST_F(TaskEngineTest, BlankFlashImageSendsNothing)
{
    struct Case
    {
        bool fast;
        int blocksRead;
    };
    for (const Case c : {Case{true, 0}, Case{false, (32768 + 253) / 254}})
    {
        SCOPED_TRACE(c.fast);
        usbasp_sim::ClearRequestLog();
        m_host = RecordingHost();
        m_req = TaskRequest();
        m_settings.bFastFlashVerification = c.fast;

        EXPECT_TRUE(Run(TASK_WRITE_FLASH));

        EXPECT_TRUE(Logged("S Flash Memory Written Successfully"));
        EXPECT_TRUE(Logged("S Flash Memory Verification Success"));
        EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), 0);
        EXPECT_EQ(CountRequests(kTypeIn, kReadFlash), c.blocksRead);
        EXPECT_TRUE(m_req.m_bFlashVerified);
    }
}

TEST_F(TaskEngineTest, UnverifiedFlashWriteLeavesFlashVerifiedClear)
{
    m_settings.bVerifyFlashWrite = false;
    m_flash[0] = 0x0C;

    EXPECT_TRUE(Run(TASK_WRITE_FLASH));

    EXPECT_THAT(OperationLines(), ElementsAre("M Writing Flash Memory...", "S Flash Memory Written Successfully"));
    EXPECT_EQ(CountRequests(kTypeIn, kReadFlash), 0);
    EXPECT_FALSE(m_req.m_bFlashVerified);
}

// Without an erase, a bit the chip holds at 0 cannot be written back to 1.
TEST_F(TaskEngineTest, FlashMismatchNamesTheFirstDifferingByteAndEveryRange)
{
    usbasp_sim::SetFlash(0x384, {0x00});
    usbasp_sim::SetFlash(0x1F0, {0x00, 0x00, 0x00});
    for (int i = 0; i < 16; ++i)
        m_flash[0x380 + i] = static_cast<uint8_t>(0x50 + i);
    m_flash[0x1F1] = 0x0C;

    EXPECT_FALSE(Run(TASK_WRITE_FLASH));

    const auto lines = OperationLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 4, lines.end()),
                ElementsAre("E Mismatch at Location 0x000001F0",
                            "E 0x01F0\u20130x01F2: 3 bytes differ (first: chip 0x00, file 0xFF)",
                            "E 0x0384: 1 byte differs (chip 0x00, file 0x54)", "E TASK FAILED. PLEASE RETRY"));
    EXPECT_EQ(m_req.m_DifferenceLines.size(), 2u);
    EXPECT_TRUE(m_req.m_FirstMismatch.found);
    EXPECT_TRUE(m_req.m_FirstMismatch.flash);
    EXPECT_EQ(m_req.m_FirstMismatch.address, 0x1F0u);
    EXPECT_EQ(m_req.m_FirstMismatch.chip, 0x00);
    EXPECT_EQ(m_req.m_FirstMismatch.file, 0xFF);
    EXPECT_EQ(m_host.status, "Error !");
    EXPECT_FALSE(m_req.m_bFlashVerified);
    EXPECT_TRUE(m_req.m_bDataValid);
    ExpectFailedEnd("S Power Turned Off", {"W The chip holds part of the new program: write it again before use"});
}

// Write EEPROM runs without an erase: the chip's EEPROM is read first and
// only the bytes that differ from it are sent, blank ones included: through
// the chip's page instructions, its byte instruction, or, where the chip's
// EEPROM write time is not known, the firmware's EEPROM request.
TEST_F(TaskEngineTest, WriteEEPROMSendsOnlyTheBytesThatDiffer)
{
    struct Case
    {
        const char* path;
        uint32_t writeUs, page;
        bool poll;
        int pageLoads, pageWrites, byteWrites, firmwareRequests;
    };
    // Runs: 0..9, 11..31, 32..63, block 2, block 5, byte 1023; 128 bytes in
    // 16 + 8 + 8 + 1 four-byte pages.
    const Case cases[] = {
        {"page instructions", 3600, 4, true, 128, 33, 0, 0},
        {"byte instruction", 3600, 0, false, 0, 0, 128, 0},
        {"firmware request", 0, 4, true, 0, 0, 0, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        NextRow();
        UseChip("ATmega328P");
        m_chip.m_nEEPROMWriteUs = c.writeUs;
        m_chip.m_nEEPROMPageSize = c.page;
        m_chip.m_bPollReady = c.poll;
        Bytes old(1024, 0xFF);
        std::fill(old.begin() + 64, old.begin() + 96, 0x11);   // block 2: blank in the image
        std::fill(old.begin() + 160, old.begin() + 192, 0x22); // block 5: blank in the image
        old[10] = 10;                                          // already what the image holds
        usbasp_sim::SetEeprom(0, old);
        std::fill(m_eeprom.begin(), m_eeprom.end(), 0xFF);
        for (int i = 0; i < 64; ++i)
            m_eeprom[i] = static_cast<uint8_t>(i); // blocks 0 and 1
        m_eeprom[1023] = 0x33;                     // block 31

        EXPECT_TRUE(Run(TASK_WRITE_EEPROM));

        EXPECT_THAT(OperationLines(),
                    ElementsAre("M Writing EEPROM Memory...", "S EEPROM Memory Written Successfully",
                                "M Verifying EEPROM Memory ...", "S EEPROM Memory Verification Success"));
        EXPECT_EQ(usbasp_sim::Eeprom(), Bytes(m_eeprom.begin(), m_eeprom.begin() + 1024));
        EXPECT_EQ(CountInstructions(0xC1), c.pageLoads);
        EXPECT_EQ(CountInstructions(0xC2), c.pageWrites);
        EXPECT_EQ(CountInstructions(0xC0), c.byteWrites);
        EXPECT_EQ(CountRequests(kTypeOut, kWriteEeprom), c.firmwareRequests);
        EXPECT_EQ(usbasp_sim::GetStats().requests[kWriteEeprom].bytesOut, c.firmwareRequests ? 128u : 0u);
        // The chip is read once before writing; fast verification reads back
        // blocks 0 and 1 in one request and block 31 in another.
        EXPECT_EQ(CountRequests(kTypeIn, kReadEeprom), (1024 + 253) / 254 + 2);
        EXPECT_FALSE(m_host.skipEnabled);

        // Written again, nothing differs and nothing is sent.
        const CAVRChip chip = m_chip;
        NextRow();
        m_chip = chip;
        usbasp_sim::SetEeprom(0, Bytes(m_eeprom.begin(), m_eeprom.begin() + 1024));
        EXPECT_TRUE(Run(TASK_WRITE_EEPROM));
        EXPECT_EQ(CountRequests(kTypeOut, kWriteEeprom), 0);
        for (uint8_t instruction : {0xC0, 0xC1, 0xC2})
            EXPECT_EQ(CountInstructions(instruction), 0) << int(instruction);
        // The read before writing is the verification: the chip is not read again.
        EXPECT_EQ(CountRequests(kTypeIn, kReadEeprom), (1024 + 253) / 254);
        EXPECT_TRUE(Logged("S EEPROM Memory Verification Success"));
    }
}

// With EESAVE programmed the erase of Write All keeps the old EEPROM, so
// blocks blank in the image must be cleared there as well.
TEST_F(TaskEngineTest, WriteAllClearsEEPROMKeptByTheErase)
{
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD1); // EESAVE programmed
    usbasp_sim::SetEeprom(0, Bytes(1024, 0x44));
    m_flash[0] = 0x0C;
    m_eeprom[40] = 0x77;

    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM));

    EXPECT_EQ(usbasp_sim::Eeprom(), Bytes(m_eeprom.begin(), m_eeprom.begin() + 1024));
    EXPECT_EQ(CountInstructions(0xC2), 1024 / 4);
}

// The erase lasts as long as the chip takes: a chip that answers RDY/BSY is
// polled until it is ready, however slow; without the poll the chip's own
// erase time is all the program knows, and a chip slower than that loses
// what is written too early (which verification then shows).
TEST_F(TaskEngineTest, EraseWaitsUntilASlowChipIsReady)
{
    for (const bool poll : {true, false})
    {
        SCOPED_TRACE(poll);
        NextRow();
        UseChip("ATmega328P");
        m_chip.m_bPollReady = poll;
        ASSERT_TRUE(usbasp_sim::SetFaults("erase-time=400000")); // the chip data says 9 ms
        usbasp_sim::SetFlash(0, Bytes(256, 0x00));
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        std::fill(m_flash.begin(), m_flash.begin() + 256, 0x3C);

        EXPECT_EQ(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH), poll);

        EXPECT_EQ(CountInstructions(0xF0) > 0, poll);
        if (poll)
            EXPECT_EQ(usbasp_sim::Flash()[255], 0x3C);
        else
            EXPECT_TRUE(Logged("E Mismatch at Location 0x00000000"));
    }
}

// Flash goes in requests of whole pages, up to 4096 bytes each, each one
// starting a page; on chips with 64-, 128- and 256-byte pages, the last
// across its 64 KiB boundary.
TEST_F(TaskEngineTest, WriteFlashCarriesManyPagesPerRequest)
{
    for (const char* name : {"ATmega88", "ATmega328P", "ATmega1284P"})
    {
        SCOPED_TRACE(name);
        NextRow();
        UseChip(name);
        const uint32_t size = m_chip.m_nFlashSize;
        Bytes program(size);
        for (uint32_t i = 0; i < size; ++i)
            program[i] = static_cast<uint8_t>((i * 29 + (i >> 9)) % 255); // never blank
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        std::copy(program.begin(), program.end(), m_flash.begin());

        EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH));

        EXPECT_EQ(usbasp_sim::Flash(), program);
        EXPECT_TRUE(m_req.m_bFlashVerified);
        EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), static_cast<int>((size + 4095) / 4096));
        uint32_t address = 0;
        for (const auto& r : usbasp_sim::RequestLog())
        {
            if (r.request == kSetLongAddress)
                address = static_cast<uint32_t>(r.value) | static_cast<uint32_t>(r.index) << 16;
            if (r.request != kWriteFlash)
                continue;
            EXPECT_EQ(address % m_chip.m_nPageSize, 0u);
            EXPECT_LE(r.length, 4096);
            EXPECT_EQ(r.length % m_chip.m_nPageSize, 0u);
            EXPECT_EQ(r.index >> 8, 0x01 | ((m_chip.m_nPageSize & 0xF00) >> 4)) << "first-block flag only";
            address += r.length;
        }
    }
}

// A programmer that refuses long write requests part way costs the run
// nothing but speed: the flash is written whole and verified, with no error.
TEST_F(TaskEngineTest, WriteFlashThroughAProgrammerThatRefusesLongWrites)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-long-writes"));
    Bytes program(32768);
    for (uint32_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<uint8_t>((i * 29 + (i >> 9)) % 255);
    std::copy(program.begin(), program.end(), m_flash.begin());

    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH));

    EXPECT_EQ(usbasp_sim::Flash(), program);
    EXPECT_TRUE(m_req.m_bFlashVerified);
    EXPECT_TRUE(m_prog.ShortWrites());
    for (const std::string& line : m_host.lines)
        EXPECT_NE(line[0], 'E') << line;
}

TEST_F(TaskEngineTest, EEPROMWriteWithoutVerificationKeepsSkipEnabled)
{
    m_settings.bVerifyEEPROMWrite = false;
    m_eeprom[0] = 0x01;

    EXPECT_TRUE(Run(TASK_WRITE_EEPROM));

    EXPECT_THAT(OperationLines(), ElementsAre("M Writing EEPROM Memory...", "S EEPROM Memory Written Successfully"));
    EXPECT_TRUE(m_host.skipEnabledAtPowerOff);
    EXPECT_FALSE(m_host.skipEnabled) << "nothing is left to skip once the run has ended";
    EXPECT_EQ(usbasp_sim::Eeprom()[0], 0x01);
}

TEST_F(TaskEngineTest, ChipWithoutEEPROMRunsEmptyLoops)
{
    m_chip.m_nEEPROMSize = 0;

    EXPECT_TRUE(Run(TASK_WRITE_EEPROM | TASK_READ_EEPROM));

    EXPECT_THAT(OperationLines(),
                ElementsAre("M Writing EEPROM Memory...", "S EEPROM Memory Written Successfully",
                            "M Verifying EEPROM Memory ...", "S EEPROM Memory Verification Success",
                            "M Reading EEPROM Memory ...", "S EEPROM Memory Read Success"));
    EXPECT_EQ(CountRequests(kTypeIn, kReadEeprom), 0);
    EXPECT_TRUE(m_req.m_bDataValid);
}

TEST_F(TaskEngineTest, WriteAllProgramsEveryMemoryAndTheFuses)
{
    usbasp_sim::SetEeprom(0, Bytes(1024, 0x44)); // an erase with EESAVE off clears it
    const Bytes program = Pattern(2000, 21);
    std::copy(program.begin(), program.end(), m_flash.begin());
    m_eeprom[40] = 0x77;
    m_req.m_nLowFuse = 0xE2;
    m_req.m_nHighFuse = 0xD9;
    m_req.m_nExtFuse = 0xFD;
    m_req.m_nLockByte = 0x0C;
    m_req.m_bWriteLowFuse = m_req.m_bWriteHighFuse = m_req.m_bWriteExtFuse = m_req.m_bWriteLockByte = true;

    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM | TASK_WRITE_FUSES));

    // The fuses are judged against the chip before anything changes it.
    const std::vector<std::string> fuseCheck = {"M Reading the fuses the chip holds ...",
                                                "M Fuses on the chip: low 62, high D9, extended FF"};
    const std::vector<std::string> fuseLines = {
        "M Writing Low Fuse Byte ...", "S Low Fuse Byte Written Successfuly", "M Verifying Low Fuse Byte ...",
        "S Verification OK", "M Writing High Fuse Byte ...", "S High Fuse Byte Written Successfuly",
        "M Verifying High Fuse Byte ...", "S Verification OK", "M Writing Extended Fuse Byte ...",
        "S Extended Fuse Byte Written Successfuly", "M Verifying Extended Fuse Byte ...", "S Verification OK",
        "M Writing Lock Byte ...", "S Lock Byte Written Successfuly"};
    std::vector<std::string> expected = fuseCheck;
    const std::vector<std::string> memoryLines = {"M Erasing Chip ...",
                                         "S Chip Erased Successfuly",
                                         "M Writing Flash Memory...",
                                         "S Flash Memory Written Successfully",
                                         "M Verifying Flash Memory ...",
                                         "S Flash Memory Verification Success",
                                         "M Writing EEPROM Memory...",
                                         "S EEPROM Memory Written Successfully",
                                         "M Verifying EEPROM Memory ...",
                                         "S EEPROM Memory Verification Success"};
    expected.insert(expected.end(), memoryLines.begin(), memoryLines.end());
    expected.insert(expected.end(), fuseLines.begin(), fuseLines.end());
    EXPECT_EQ(OperationLines(), expected);
    EXPECT_EQ(usbasp_sim::Flash(), Bytes(m_flash.begin(), m_flash.begin() + 32768));
    EXPECT_EQ(usbasp_sim::Eeprom(), Bytes(m_eeprom.begin(), m_eeprom.begin() + 1024));
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0xE2);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0xD9);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Extended) & 0x07, 0x05);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Lock) & 0x3F, 0x0C);
    EXPECT_TRUE(m_req.m_bFlashVerified);
}

TEST_F(TaskEngineTest, LockByteAloneIsWrittenOnceAndNotReadBack)
{
    m_req.m_nLockByte = 0x3C;
    m_req.m_bWriteLockByte = true;

    EXPECT_TRUE(Run(TASK_WRITE_FUSES));

    EXPECT_THAT(OperationLines(), ElementsAre("M Writing Lock Byte ...", "S Lock Byte Written Successfuly"));
    const auto log = usbasp_sim::RequestLog();
    const auto lockWrites = std::count_if(log.begin(), log.end(), [](const usbasp_sim::Request& r) {
        return r.request == kTransmit && r.value == 0xE0AC;
    });
    const auto lockReads = std::count_if(log.begin(), log.end(), [](const usbasp_sim::Request& r) {
        return r.request == kTransmit && r.value == 0x0058;
    });
    EXPECT_EQ(lockWrites, 1);
    EXPECT_EQ(lockReads, 0);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Lock) & 0x3F, 0x3C);
}

// The extended fuse of the ATmega328P implements three bits; the others read
// back 1 whatever was written. With the program's layouts they are not
// compared, so 05 (read back FD) verifies; without any layout a bit that
// reads 1 may be unused and is accepted too.
TEST_F(TaskEngineTest, FuseVerificationComparesOnlyImplementedBits)
{
    const std::string none = testenv::MakeTempDir("none") + "/fuselayout.xml";
    for (const std::string& layouts : {testenv::DataDir() + "/Data/fuselayout.xml", none})
    {
        NextRow();
        m_req.m_strFuseLayoutFile = layouts;
        m_req.m_nExtFuse = 0x05;
        m_req.m_bWriteExtFuse = true;
        // Without layouts the write is not judged: the user goes on anyway.
        m_host.answers = {true};

        EXPECT_TRUE(Run(TASK_WRITE_FUSES)) << layouts;

        auto lines = OperationLines();
        lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), "M Writing Extended Fuse Byte ..."));
        EXPECT_THAT(lines, ElementsAre("M Writing Extended Fuse Byte ...",
                                                  "S Extended Fuse Byte Written Successfuly",
                                                  "M Verifying Extended Fuse Byte ...", "S Verification OK"))
            << layouts;
        EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Extended) & 0x07, 0x05);
    }
}

// A layout that claims all eight extended bits makes the bits the chip lacks
// count: 05 reads back FD and fails. The run goes on to the lock byte and
// fails at the end.
TEST_F(TaskEngineTest, FuseVerificationFailureDoesNotStopTheRun)
{
    const std::string file = testenv::MakeTempDir("layouts") + "/fuselayout.xml";
    std::string bits;
    for (int p = 0; p < 8; ++p)
        bits += "<BIT position=\"" + std::to_string(p) + "\" name=\"B" + std::to_string(p) + "\"/>";
    testenv::WriteFile(file, "<FUSELAYOUTS><EXTFUSE><LAYOUT id=\"1\">" + bits + "</LAYOUT></EXTFUSE></FUSELAYOUTS>");
    m_chip.m_nExtFuseLayout = 1;
    m_req.m_strFuseLayoutFile = file;
    m_req.m_nExtFuse = 0x05;
    m_req.m_nLockByte = 0x3C;
    m_req.m_bWriteExtFuse = m_req.m_bWriteLockByte = true;
    m_host.answers = {true}; // the low and high layouts are not in that file

    EXPECT_FALSE(Run(TASK_WRITE_FUSES));

    auto lines = OperationLines();
    lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), "M Writing Extended Fuse Byte ..."));
    EXPECT_THAT(lines,
                ElementsAre("M Writing Extended Fuse Byte ...", "S Extended Fuse Byte Written Successfuly",
                            "M Verifying Extended Fuse Byte ...", "E Verification Failed !",
                            "M Writing Lock Byte ...", "S Lock Byte Written Successfuly"));
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Lock) & 0x3F, 0x3C);
    EXPECT_EQ(m_host.status, "Idle");
    EXPECT_TRUE(m_req.m_bDataValid);
    ExpectFailedEnd();
}

// Abort is honoured at the checks after each block; the run then ends with
// its own banner, counts as not successful (no failure box, no auto close),
// and data cut short by it is not valid. The gauge stays where the run
// stopped, and the last lines say what the chip now holds.
TEST_F(TaskEngineTest, AbortEndsTheRunAtTheNextCheck)
{
    struct Case
    {
        const char* name;
        uint32_t tasks;
        const char* abortDuring; // status while the test presses Abort
        int blockType;           // the requests of the aborted loop
        int blockRequest;
        int requests;            // block requests sent until the check after the press
        bool dataValid;
        std::vector<std::string> state; // the lines after the banner
        bool flashVerified = false;
        int instruction = -1; // counts TRANSMIT requests of this instruction instead
    };
    const Case cases[] = {
        // A quarter is reached after 2 writes of 4096 bytes, 33 reads of 254
        // bytes, 8 EEPROM blocks of 32 bytes (8 EEPROM pages each), 2 EEPROM
        // reads of 254 bytes.
        {"flash write", TASK_ERASE_CHIP | TASK_WRITE_FLASH, "Writing Flash Memory...", kTypeOut, kWriteFlash, 3,
         true, {"W The chip was erased and holds part of the new program: write it again before use"}},
        {"flash verification", TASK_WRITE_FLASH, "Verifying Flash Memory", kTypeIn, kReadFlash, 34, true,
         {"W The new program was written but not verified"}},
        {"flash read", TASK_READ_FLASH, "Reading Flash Memory ...", kTypeIn, kReadFlash, 34, false,
         {"M Nothing was written"}},
        {"EEPROM write", TASK_WRITE_EEPROM, "Writing EEPROM Memory...", kTypeIn, kTransmit, 9 * 8, true,
         {"W The chip's EEPROM holds part of the new data: write it again before use"}, false, 0xC2},
        {"EEPROM read", TASK_READ_EEPROM, "Reading EEPROM Memory ...", kTypeIn, kReadEeprom, 3, false,
         {"M Nothing was written"}},
        // Write All's flash is verified before the EEPROM is written.
        {"EEPROM write after the flash", TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM | TASK_WRITE_FUSES,
         "Writing EEPROM Memory...", kTypeIn, kTransmit, 9 * 8, true,
         {"M The chip holds the new program, verified",
          "W The chip's EEPROM holds part of the new data: write it again before use",
          "M The fuse and lock bytes were not written"},
         true, 0xC2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NextRow();
        m_settings.bAutoCloseProgressWindow = true;
        m_settings.bFastFlashVerification = false;
        FillImagesWithData();
        PressDuring(c.abortDuring, &TaskRequest::m_bAbort);

        EXPECT_FALSE(Run(c.tasks));

        const auto lines = OperationLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "W Aborted By User");
        EXPECT_EQ(m_host.status, "Idle");
        // About a quarter through, not a full gauge, and the percent says so.
        EXPECT_GE(m_host.gaugeValue, m_host.gaugeRange / 4);
        EXPECT_LT(m_host.gaugeValue, m_host.gaugeRange / 2);
        EXPECT_EQ(m_host.percent, PercentText(m_host.gaugeValue, m_host.gaugeRange).utf8_string());
        EXPECT_EQ(m_req.m_bDataValid, c.dataValid);
        EXPECT_EQ(m_req.m_bFlashVerified, c.flashVerified);
        EXPECT_TRUE(m_req.m_bAborted);
        EXPECT_FALSE(BurnsAChip(m_req));
        std::vector<std::string> end = {"M Powering Off ...", "S Power Turned Off", ABORTED_BANNER};
        end.insert(end.end(), c.state.begin(), c.state.end());
        end.push_back("M Thank you");
        const auto& l = m_host.lines;
        ASSERT_GE(l.size(), end.size());
        EXPECT_THAT(std::vector<std::string>(l.end() - end.size(), l.end()), ElementsAreArray(end));
        EXPECT_TRUE(m_host.errorBoxes.empty());
        EXPECT_FALSE(m_host.closeRequested);
        // The loop stopped at the first check after the press.
        EXPECT_EQ(c.instruction >= 0 ? CountInstructions(static_cast<uint8_t>(c.instruction))
                                     : CountRequests(c.blockType, c.blockRequest),
                  c.requests);
    }
}

// An abort pressed while the chip is checked ends the run before the erase.
TEST_F(TaskEngineTest, AbortBeforeTheEraseWritesNothing)
{
    FillImagesWithData();
    usbasp_sim::SetFlash(0, {0x12, 0x34});
    m_host.onYield = [this] { m_req.m_bAbort = true; };

    EXPECT_FALSE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH));

    EXPECT_EQ(usbasp_sim::Flash()[0], 0x12) << "not erased";
    EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), 0);
    const auto& l = m_host.lines;
    ASSERT_GE(l.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(l.end() - 3, l.end()),
                ElementsAre(ABORTED_BANNER, "M Nothing was written", "M Thank you"));
}

// A finished task shows a full gauge, also one whose steps never moved it.
TEST_F(TaskEngineTest, FinishedTaskShowsAFullGauge)
{
    for (uint32_t tasks : {uint32_t(TASK_ERASE_CHIP), uint32_t(TASK_DETECT_CHIP), uint32_t(TASK_READ_FUSES)})
    {
        SCOPED_TRACE(tasks);
        NextRow();
        m_host.percent = "00%";
        if (tasks == TASK_DETECT_CHIP)
            m_req.m_pChips = &ChipDatabase();
        ASSERT_TRUE(Run(tasks));
        EXPECT_GT(m_host.gaugeRange, 0);
        EXPECT_EQ(m_host.gaugeValue, m_host.gaugeRange);
        EXPECT_EQ(m_host.percent, "100%");
    }
}

TEST_F(TaskEngineTest, SkipEndsOnlyTheStepsThatHonourIt)
{
    struct Case
    {
        const char* name;
        uint32_t tasks;
        const char* skipDuring;
        std::vector<std::string> skipLines; // expected among the log lines
        bool flashVerified;
        int skippedRange; // the gauge's range at the end: the skipped memory's size (0: not skipped)
    };
    const Case cases[] = {
        {"flash verification", TASK_WRITE_FLASH, "Verifying Flash Memory",
         {"W Flash Memory Verification Skiped By User"}, false, 32768},
        // The verification clears a Skip pressed while writing.
        {"flash write", TASK_WRITE_FLASH, "Writing Flash Memory...", {"S Flash Memory Verification Success"}, true,
         0},
        // A Skip during the EEPROM write also ends the verification.
        {"EEPROM write", TASK_WRITE_EEPROM, "Writing EEPROM Memory...",
         {"W EEPROM Memory Write Skiped By User", "M Verifying EEPROM Memory ...",
          "W EEPROM Memory Verification Skiped By User"},
         false, 1024},
        {"EEPROM verification", TASK_WRITE_EEPROM, "Verifying EEPROM Memory",
         {"S EEPROM Memory Written Successfully", "W EEPROM Memory Verification Skiped By User"}, false, 1024},
        // Write All with no fuse ticked: the EEPROM and fuse steps after the
        // skip neither fill the gauge nor take it over.
        {"Write All flash verification", WRITE_ALL, "Verifying Flash Memory",
         {"W Flash Memory Verification Skiped By User", "S EEPROM Memory Verification Success"}, false, 32768},
        {"Write All EEPROM verification", WRITE_ALL, "Verifying EEPROM Memory",
         {"S Flash Memory Verification Success", "W EEPROM Memory Verification Skiped By User"}, true, 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NextRow();
        m_settings.bFastFlashVerification = false;
        m_settings.bFastEEPROMVerification = false;
        FillImagesWithData();
        PressDuring(c.skipDuring, &TaskRequest::m_bSkip);

        m_settings.bAutoCloseProgressWindow = true;
        EXPECT_TRUE(Run(c.tasks));

        EXPECT_THAT(c.skipLines, IsSubsetOf(m_host.lines));
        EXPECT_EQ(m_req.m_bFlashVerified, c.flashVerified);
        // A run that skipped a step does not pass for a complete one.
        const bool skipped = c.skippedRange != 0;
        EXPECT_EQ(Logged(SUCCESS_BANNER), !skipped);
        EXPECT_EQ(Logged(SKIPPED_BANNER), skipped);
        EXPECT_EQ(m_req.m_bStepSkipped, skipped);
        EXPECT_EQ(m_host.closeRequested, !skipped);
        EXPECT_FALSE(m_host.skipEnabled);
        if (skipped)
        {
            EXPECT_EQ(m_host.gaugeRange, c.skippedRange);
            EXPECT_GT(m_host.gaugeValue, 0);
            EXPECT_LT(m_host.gaugeValue, m_host.gaugeRange) << "the gauge stays where the step was skipped";
            EXPECT_EQ(m_host.percent, PercentText(m_host.gaugeValue, m_host.gaugeRange).utf8_string());
            EXPECT_LT(std::stoi(m_host.percent), 100);
            EXPECT_FALSE(BurnsAChip(m_req));
        }
    }
}

// While the Abort question is open the task waits at its next check (after
// the block under way): Yes stops it there, with nothing more written; No
// lets it go on to the end.
TEST_F(TaskEngineTest, AbortQuestionHoldsTheTaskUntilAnswered)
{
    for (const bool yes : {true, false})
    {
        SCOPED_TRACE(yes);
        NextRow();
        FillImagesWithData();
        int writesWhenAsked = -1;
        int writesWhenHeld = -1;
        int heldYields = 0;
        m_host.onYield = [&] {
            if (writesWhenAsked < 0 && m_host.status == "Writing Flash Memory..."
                && m_host.gaugeValue >= m_host.gaugeRange / 4)
            {
                m_req.m_bAbortAsked = true;
                writesWhenAsked = CountRequests(kTypeOut, kWriteFlash);
                return;
            }
            if (!m_req.m_bHeld)
                return;
            if (writesWhenHeld < 0)
                writesWhenHeld = CountRequests(kTypeOut, kWriteFlash);
            // The user answers after a while; the task has sent nothing since.
            EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), writesWhenHeld);
            if (++heldYields == 3)
            {
                if (yes)
                    m_req.m_bAbort = true;
                m_req.m_bAbortAsked = false;
            }
        };

        EXPECT_EQ(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH), !yes);

        EXPECT_EQ(heldYields, 3) << "the task did not wait for the answer";
        EXPECT_LE(writesWhenHeld, writesWhenAsked + 1) << "held at the next block boundary";
        EXPECT_FALSE(m_req.m_bHeld);
        EXPECT_EQ(Logged("W Aborted By User"), yes);
        if (yes)
        {
            EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), writesWhenHeld);
            EXPECT_FALSE(Logged("M Verifying Flash Memory ..."));
        }
        else
        {
            EXPECT_TRUE(Logged("S Flash Memory Verification Success"));
            const Bytes chipFlash = usbasp_sim::Flash();
            EXPECT_TRUE(std::equal(chipFlash.begin(), chipFlash.begin() + 32768, m_flash.begin()));
        }
    }
}

TEST_F(TaskEngineTest, NoProgrammerFailsWithoutPowerOff)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    m_settings.bAutoCloseProgressWindow = true;

    EXPECT_FALSE(Run(TASK_READ_FLASH));

    EXPECT_THAT(m_host.lines,
                ElementsAre("M Autodetecting Programmer ...", "E No Supported Programmer Found",
                            "M Please Connect USBasp on USB Port", "M " + ProgrammerAccessHint().ToStdString(),
                            FAILED_BANNER, RETRY_BANNER, "M Thank you"));
    EXPECT_THAT(m_host.errorBoxes, ElementsAre(FAILED_BOX));
    EXPECT_FALSE(m_req.m_bDataValid);
    EXPECT_FALSE(m_host.closeRequested);
    EXPECT_TRUE(m_host.closeEnabled);
}

TEST_F(TaskEngineTest, PowerOnIsTriedFiveTimes)
{
    struct Case
    {
        int failures;
        bool succeeds;
    };
    for (const Case c : {Case{3, true}, Case{5, false}})
    {
        SCOPED_TRACE(c.failures);
        NextRow();
        // With a fixed clock; the automatic choice would step down instead.
        m_settings.nISPClock = ISP_CLOCK_FASTEST;
        ASSERT_TRUE(usbasp_sim::SetFaults("enable-fails=" + std::to_string(c.failures)));

        EXPECT_EQ(Run(TASK_READ_FUSES), c.succeeds);

        const auto& l = m_host.lines;
        EXPECT_EQ(std::count(l.begin(), l.end(), "E Power On Failed"), c.failures);
        EXPECT_EQ(std::count(l.begin(), l.end(), "E Cannot Communicate with Target Chip !"), c.failures);
        EXPECT_EQ(std::count(l.begin(), l.end(), "M Retrying Again ..."), std::min(c.failures, 4));
        EXPECT_EQ(Logged("S Power On Success"), c.succeeds);
        EXPECT_EQ(m_req.m_bDataValid, c.succeeds);
        EXPECT_EQ(Logged("M The ISP clock 1.5 MHz may be too fast for this chip: choose a slower clock or "
                         "Automatic in the Hardware settings"),
                  !c.succeeds);
        if (!c.succeeds)
        {
            EXPECT_FALSE(Logged("M Auto Detecting AVR Chip ..."));
            ExpectFailedEnd();
        }
    }
}

TEST_F(TaskEngineTest, WrongChipAsksBeforeGoingOn)
{
    for (const bool yes : {false, true})
    {
        SCOPED_TRACE(yes);
        NextRow();
        ASSERT_TRUE(usbasp_sim::SetFaults("wrong-chip=ATmega8"));
        m_host.answers = {yes};

        EXPECT_EQ(Run(TASK_READ_FLASH), yes);

        EXPECT_THAT(m_host.questions, ElementsAre("Confirm: Incorrect Chip Found! Continue ?\n\nfound "
                                                  "ATmega8/ATmega8A, 1E 93 07; selected ATmega328P"));
        // What is on the socket is said before the question.
        EXPECT_THAT(LinesFrom("M Auto Detecting AVR Chip ...", 3),
                    ElementsAre("M Auto Detecting AVR Chip ...", "M Signature 1E 93 07: ATmega8, ATmega8A",
                                "W ATmega328P Not Found"));
        EXPECT_EQ(Logged("W Continuing with user's permission"), yes);
        EXPECT_EQ(Logged("M Reading Flash Memory ..."), yes);
        EXPECT_EQ(m_req.m_bDataValid, yes);
        EXPECT_EQ(m_req.m_bWrongChipRefused, !yes);
        if (!yes)
        {
            EXPECT_EQ(CountRequests(kTypeIn, kReadFlash), 0);
            // The chip found, and how to take it, is the last word.
            ExpectFailedEnd("S Power Turned Off", {"M Found on the programmer: ATmega8 (Chip > Detect Chip selects it)"});
        }
    }
}

// Requests that the run sends up to and including the chip check.
int RequestsUpToChipCheck()
{
    usbasp_sim::Reset();
    DUZAvid prog;
    EXPECT_TRUE(prog.Open());
    // The automatic clock: 1.5 MHz works, the signature is the selected
    // chip's at the first read, and the chip check takes it.
    EXPECT_EQ(prog.SetISPClock(ISP_CLOCK_FASTEST), DUZAvid::ClockResult::Set);
    EXPECT_TRUE(prog.PowerOn());
    prog.ReadSignature();
    const int count = static_cast<int>(usbasp_sim::RequestLog().size());
    prog.Close();
    usbasp_sim::Reset();
    return count;
}

TEST_F(TaskEngineTest, EraseFailureEndsTheRun)
{
    const int beforeErase = RequestsUpToChipCheck();
    ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(beforeErase)));

    EXPECT_FALSE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH));

    EXPECT_THAT(OperationLines(),
                ElementsAre("M Erasing Chip ...", "E Chip Erase Failed",
                            "M Please disconnect the programmer and connect again after few seconds"));
    EXPECT_EQ(m_host.status, "Error !");
    EXPECT_TRUE(m_req.m_bDataValid);
    // The erase may have reached the chip before the programmer failed;
    // nothing of the new program did.
    ExpectFailedEnd("E Power Off Failed",
                    {"W The erase did not finish: the chip may be partly erased; write it again before use"});
}

// The programmer stops answering in the middle of a transfer.
TEST_F(TaskEngineTest, TransferFailureIsAProgrammerFailure)
{
    struct Case
    {
        const char* name;
        uint32_t tasks;
        bool dataValid;
        std::vector<std::string> state;
    };
    const Case cases[] = {
        {"flash read", TASK_READ_FLASH, false, {}},
        {"flash write", TASK_WRITE_FLASH, true, {"W The chip holds part of the new program: write it again before use"}},
        // It fails while reading what the chip holds, before writing.
        {"EEPROM write", TASK_WRITE_EEPROM, true, {"M Nothing was written"}},
        {"EEPROM read", TASK_READ_EEPROM, false, {}},
        {"fuse read", TASK_READ_FUSES, false, {}},
    };
    const int beforeOperations = RequestsUpToChipCheck();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NextRow();
        ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(beforeOperations + 5)));
        FillImagesWithData();

        EXPECT_FALSE(Run(c.tasks));

        ExpectOperationsEndWithProgrammerFailure();
        EXPECT_EQ(m_host.status, "Error !");
        EXPECT_EQ(m_req.m_bDataValid, c.dataValid);
        ExpectFailedEnd("E Power Off Failed", c.state);
    }
}

// A write that fails on the way ends by saying what it left on the chip, as
// an aborted one does, so a half-written chip is not taken for a programmed
// one; a run that failed before the erase says nothing was written.
TEST_F(TaskEngineTest, FailedWriteSaysWhatItLeftOnTheChip)
{
    constexpr uint32_t kEraseAndWrite = TASK_ERASE_CHIP | TASK_WRITE_FLASH;
    auto nextRow = [this] {
        NextRow();
        UseChip("ATmega328P");
        FillImagesWithData();
        std::fill(m_eeprom.begin(), m_eeprom.begin() + 1024, 0x5A);
        // The low fuse as the chip holds it: no safety question.
        m_req.m_nLowFuse = usbasp_sim::Fuse(usbasp_sim::FuseByte::Low);
        m_req.m_bWriteLowFuse = true;
    };
    // The number of requests a clean run of `tasks` sends before the n-th
    // that matches: a programmer unplugged after them fails at that one.
    auto requestsBefore = [&](uint32_t tasks, int n, const std::function<bool(const usbasp_sim::Request&)>& match) {
        nextRow();
        EXPECT_TRUE(Run(tasks));
        const auto log = usbasp_sim::RequestLog();
        for (size_t i = 0; i < log.size(); ++i)
            if (match(log[i]) && --n == 0)
                return static_cast<int>(i);
        ADD_FAILURE() << "no such request";
        return 0;
    };
    auto flashWrite = [](const usbasp_sim::Request& r) { return r.request == kWriteFlash; };
    auto lowFuseWrite = [](const usbasp_sim::Request& r) { return r.request == kTransmit && r.value == 0xA0AC; };
    auto erase = [](const usbasp_sim::Request& r) { return r.request == kTransmit && r.value == 0x80AC; };
    const int secondFlashWrite = requestsBefore(kEraseAndWrite, 2, flashWrite);
    const int firstFuseWrite = requestsBefore(kEraseAndWrite | TASK_WRITE_FUSES, 1, lowFuseWrite);
    const int eraseAlone = requestsBefore(TASK_ERASE_CHIP, 1, erase);
    const int eraseBeforeWrite = requestsBefore(kEraseAndWrite, 1, erase);

    const struct
    {
        const char* name;
        uint32_t tasks;
        std::function<void(CAVRChip&)> fault;
        std::vector<std::string> state;
    } cases[] = {
        {"programmer lost in the flash write after the erase", kEraseAndWrite,
         [&](CAVRChip&) { ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(secondFlashWrite))); },
         {"W The chip was erased and holds part of the new program: write it again before use"}},
        // Without the RDY/BSY poll a chip slower to erase than its data says
        // drops the first pages.
        {"flash verification mismatch after the erase", kEraseAndWrite,
         [](CAVRChip& chip) {
             chip.m_bPollReady = false;
             ASSERT_TRUE(usbasp_sim::SetFaults("erase-time=400000"));
         },
         {"W The chip was erased and holds part of the new program: write it again before use"}},
        // Every EEPROM read answers 00: the data written never reads back.
        {"EEPROM verification mismatch", TASK_WRITE_EEPROM,
         [](CAVRChip&) { usbasp_sim::SetCannedReply(kReadEeprom, Bytes(254, 0x00)); },
         {"W The chip's EEPROM holds part of the new data: write it again before use"}},
        // The fuse step logs each byte it sends; none is said to be unwritten.
        {"programmer lost at the fuse write after a verified flash", kEraseAndWrite | TASK_WRITE_FUSES,
         [&](CAVRChip&) { ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(firstFuseWrite))); },
         {"M The chip holds the new program, verified"}},
        {"no programmer before the erase", kEraseAndWrite | TASK_WRITE_EEPROM,
         [](CAVRChip&) { ASSERT_TRUE(usbasp_sim::SetFaults("no-device")); }, {"M Nothing was written"}},
        // Nothing of the new program reached the chip.
        {"programmer lost in the erase before the flash write", kEraseAndWrite,
         [&](CAVRChip&) { ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(eraseBeforeWrite))); },
         {"W The erase did not finish: the chip may be partly erased; write it again before use"}},
        // "Chip Erase Failed" says it all.
        {"a failed erase alone", TASK_ERASE_CHIP,
         [&](CAVRChip&) { ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(eraseAlone))); }, {}},
        {"a read says nothing about writing", TASK_READ_FLASH,
         [](CAVRChip&) { ASSERT_TRUE(usbasp_sim::SetFaults("no-device")); }, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nextRow();
        c.fault(m_chip);

        EXPECT_FALSE(Run(c.tasks));

        std::vector<std::string> end = {FAILED_BANNER, RETRY_BANNER};
        end.insert(end.end(), c.state.begin(), c.state.end());
        end.push_back("M Thank you");
        const auto& l = m_host.lines;
        ASSERT_GE(l.size(), end.size());
        EXPECT_THAT(std::vector<std::string>(l.end() - end.size(), l.end()), ElementsAreArray(end));
        EXPECT_FALSE(m_req.m_bAborted);
        EXPECT_THAT(m_host.errorBoxes, ElementsAre(FAILED_BOX));
    }
}

// A chip record the images cannot hold, or whose page size would stall the
// write loop, is refused before any USB request.
TEST_F(TaskEngineTest, UnusableChipRecordIsRefusedBeforeTouchingTheChip)
{
    struct Case
    {
        const char* name;
        uint32_t flash, eeprom, page;
    };
    const Case cases[] = {
        {"page size 0", 32768, 1024, 0},
        {"flash larger than the image", FLASH_IMAGE_SIZE + 256, 1024, 256},
        {"last page beyond the image", FLASH_IMAGE_SIZE - 128, 1024, 384},
        {"EEPROM larger than the image", 32768, EEPROM_IMAGE_SIZE + 32, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NextRow();
        m_chip.m_nFlashSize = c.flash;
        m_chip.m_nEEPROMSize = c.eeprom;
        m_chip.m_nPageSize = c.page;

        EXPECT_FALSE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM));

        EXPECT_THAT(m_host.lines, ElementsAre("E Unsupported Chip Description: ATmega328P", FAILED_BANNER,
                                              RETRY_BANNER, "M Nothing was written", "M Thank you"));
        EXPECT_TRUE(usbasp_sim::RequestLog().empty());
        EXPECT_FALSE(m_req.m_bDataValid);
        EXPECT_THAT(m_host.errorBoxes, ElementsAre(FAILED_BOX));
    }
}

TEST_F(TaskEngineTest, AutoCloseFollowsTheSettingAfterSuccess)
{
    for (const bool autoClose : {false, true})
    {
        m_host = RecordingHost();
        m_req = TaskRequest();
        m_settings.bAutoCloseProgressWindow = autoClose;
        EXPECT_TRUE(Run(TASK_READ_EEPROM));
        EXPECT_EQ(m_host.closeRequested, autoClose);
    }
}

// The signature read is named with every chip of the database carrying it.
TEST_F(TaskEngineTest, SignatureLineNamesTheChipsThatCarryIt)
{
    const struct
    {
        uint32_t signature;
        const char* line;
    } cases[] = {
        {0x0F951E, "M Signature 1E 95 0F: ATmega328P"},
        {0x02951E, "M Signature 1E 95 02: ATmega32, ATmega32A"},
        {0x000000, "M Signature 00 00 00: not in the chip database"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        NextRow();
        usbasp_sim::SetSignature(c.signature);
        m_host.answers = {false};
        // A fixed clock: the automatic choice would not settle on 00 00 00.
        m_settings.nISPClock = ISP_CLOCK_FASTEST;

        Run(TASK_READ_FUSES);

        EXPECT_THAT(LinesFrom("M Auto Detecting AVR Chip ...", 2),
                    ElementsAre("M Auto Detecting AVR Chip ...", c.line));
        EXPECT_EQ(m_req.m_nSignature, c.signature);
    }
}

// Detection needs no chip record: it names the first chip of the database
// carrying the signature and says when others share it.
TEST_F(TaskEngineTest, DetectionTakesTheFirstChipWithTheSignature)
{
    const struct
    {
        uint32_t signature;
        bool succeeds;
        const char* line;
        const char* result;
    } cases[] = {
        {0x0F951E, true, "M Signature 1E 95 0F: ATmega328P", "S Chip detected: ATmega328P"},
        {0x07931E, true, "M Signature 1E 93 07: ATmega8, ATmega8A",
         "S Chip detected: ATmega8 (the first of 2 chips with this signature)"},
        {0x563412, false, "M Signature 12 34 56: not in the chip database",
         "E No chip of the chip database has this signature"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        NextRow();
        usbasp_sim::SetSignature(c.signature);
        m_req.m_pChip = nullptr;
        m_req.m_pChips = &ChipDatabase();
        m_req.m_pProg = &m_prog;
        m_req.m_nTasks = TASK_DETECT_CHIP;

        EXPECT_EQ(TaskEngine(m_req, m_host, m_settings).Run(), c.succeeds);

        EXPECT_THAT(LinesFrom("M Auto Detecting AVR Chip ...", 3),
                    ElementsAre("M Auto Detecting AVR Chip ...", c.line, c.result));
        EXPECT_TRUE(m_host.questions.empty());
        EXPECT_EQ(m_req.m_nSignature, c.signature);
        EXPECT_EQ(Logged(SUCCESS_BANNER), c.succeeds);
        EXPECT_EQ(m_host.errorBoxes.empty(), c.succeeds);
        EXPECT_FALSE(m_prog.IsOpen());
    }
}

// A signature that cannot be read is the programmer's failure, not a wrong
// chip: no question, the programmer-failure lines.
TEST_F(TaskEngineTest, SignatureReadFailureIsAProgrammerFailure)
{
    // The first signature byte, read by the automatic clock's probe (which
    // leaves the failure to the chip check) or by the chip check itself.
    const int beforeSignature = RequestsUpToChipCheck() - 3;
    auto unplugAtFirstByte = [&] {
        ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(beforeSignature + 1)));
    };
    auto shortAnswer = [] { usbasp_sim::SetCannedReply(kTransmit, {0x00, 0x00}); };
    const struct
    {
        const char* name;
        int clock;
        std::function<void()> fault;
        const char* powerOff;
    } cases[] = {
        {"automatic clock, unplugged after the first byte", ISP_CLOCK_AUTOMATIC, unplugAtFirstByte,
         "E Power Off Failed"},
        {"automatic clock, short answer", ISP_CLOCK_AUTOMATIC, shortAnswer, "S Power Turned Off"},
        {"fixed clock, unplugged after the first byte", ISP_CLOCK_FASTEST, unplugAtFirstByte, "E Power Off Failed"},
        {"fixed clock, short answer", ISP_CLOCK_FASTEST, shortAnswer, "S Power Turned Off"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NextRow();
        m_settings.nISPClock = c.clock;
        c.fault();

        EXPECT_FALSE(Run(TASK_READ_FLASH));

        EXPECT_TRUE(m_host.questions.empty());
        EXPECT_FALSE(Logged("W ATmega328P Not Found"));
        const auto& l = m_host.lines;
        const auto check = std::find(l.begin(), l.end(), "M Auto Detecting AVR Chip ...");
        ASSERT_LE(check + 3, l.end());
        EXPECT_THAT(std::vector<std::string>(check + 1, check + 3),
                    ElementsAre("E Programmer Not Responding",
                                "M Please Disconnect The Programmer and Connect after few seconds"));
        EXPECT_EQ(m_host.status, "Error !");
        EXPECT_FALSE(m_req.m_bDataValid);
        EXPECT_EQ(CountRequests(kTypeIn, kReadFlash), 0);
        ExpectFailedEnd(c.powerOff);
    }
}

// A transfer that brings fewer bytes than asked has failed: the image must
// not keep stale bytes as if they had been read.
TEST_F(TaskEngineTest, ShortTransferIsAProgrammerFailure)
{
    const struct
    {
        const char* name;
        uint32_t tasks;
        int request;
        bool dataValid;
        std::vector<std::string> state;
    } cases[] = {
        {"flash read", TASK_READ_FLASH, kReadFlash, false, {}},
        {"EEPROM read", TASK_READ_EEPROM, kReadEeprom, false, {}},
        {"flash verification", TASK_WRITE_FLASH, kReadFlash, true, {"W The new program was written but not verified"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NextRow();
        FillImagesWithData();
        usbasp_sim::SetCannedReply(c.request, Bytes(16, 0x00));

        EXPECT_FALSE(Run(c.tasks));

        ExpectOperationsEndWithProgrammerFailure();
        EXPECT_EQ(m_req.m_bDataValid, c.dataValid);
        EXPECT_FALSE(m_req.m_bFlashVerified);
        // The first short block ends the loop.
        EXPECT_EQ(CountRequests(kTypeIn, c.request), 1);
        ExpectFailedEnd("S Power Turned Off", c.state);
    }
}
}

namespace
{
// The ISP clock options the run asked for, in order.
std::vector<int> ClockRequests()
{
    std::vector<int> options;
    for (const auto& r : usbasp_sim::RequestLog())
        if (r.request == kSetIspSck)
            options.push_back(r.value);
    return options;
}
}

// Automatic: from 1.5 MHz down until the chip answers and its signature
// reads the same twice; the clock found is logged and used for the task.
TEST_F(TaskEngineTest, AutomaticClockStepsDownUntilTheChipAnswers)
{
    const struct
    {
        const char* targetClock;
        std::vector<int> tried;
        const char* settled;
    } cases[] = {
        {"target-clock=16000000", {12}, "M ISP clock: 1.5 MHz"},
        {"target-clock=1000000", {12, 11, 10, 9}, "M ISP clock: 187.5 kHz"},
        {"target-clock=128000", {12, 11, 10, 9, 8, 7}, "M ISP clock: 32 kHz"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.targetClock);
        NextRow();
        ASSERT_TRUE(usbasp_sim::SetFaults(c.targetClock));
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0xE2);

        EXPECT_TRUE(Run(TASK_READ_FUSES));

        EXPECT_EQ(ClockRequests(), c.tried);
        EXPECT_TRUE(Logged(c.settled));
        EXPECT_EQ(m_req.m_nLowFuse, 0xE2);
        EXPECT_EQ(std::count(m_host.lines.begin(), m_host.lines.end(), "S Power On Success"), 1);
        EXPECT_FALSE(Logged("E Power On Failed"));
        // Each clock that failed is released before the next one is tried.
        EXPECT_EQ(CountRequests(kTypeIn, kDisconnect), static_cast<int>(c.tried.size()));
    }
    EXPECT_TRUE(Logged("M No answer at ISP clock 750 kHz, trying 375 kHz ..."));
}

// The clock found is where the next task on the same chip selection starts;
// another chip starts at the fastest clock again.
TEST_F(TaskEngineTest, AutomaticClockIsRememberedForTheSelectedChip)
{
    IspClockMemory memory;
    auto runWith = [&](const char* chip) {
        NextRow();
        ASSERT_TRUE(usbasp_sim::SetFaults("target-clock=1000000"));
        UseChip(chip);
        m_req.m_pClockMemory = &memory;
        EXPECT_TRUE(Run(TASK_READ_FUSES));
    };

    runWith("ATmega328P");
    EXPECT_EQ(ClockRequests(), (std::vector<int>{12, 11, 10, 9}));
    EXPECT_EQ(memory.chip, "ATmega328P");
    EXPECT_EQ(memory.option, 9);

    runWith("ATmega328P");
    EXPECT_EQ(ClockRequests(), std::vector<int>{9});
    EXPECT_TRUE(Logged("M ISP clock: 187.5 kHz"));

    runWith("ATmega8");
    EXPECT_EQ(ClockRequests(), (std::vector<int>{12, 11, 10, 9}));
    EXPECT_EQ(memory.chip, "ATmega8");
}

// A chip that answers at no clock, or only with an implausible signature,
// fails with the usual messages after the slowest clock, powered off.
TEST_F(TaskEngineTest, AutomaticClockFailsAfterTheSlowestTry)
{
    const std::function<void()> chips[] = {
        [] { ASSERT_TRUE(usbasp_sim::SetFaults("no-target")); },
        [] { usbasp_sim::SetSignature(0xFFFFFF); },
        [] { usbasp_sim::SetSignature(0x000000); },
    };
    for (const auto& chip : chips)
    {
        NextRow();
        chip();

        EXPECT_FALSE(Run(TASK_READ_FUSES));

        EXPECT_EQ(ClockRequests(), (std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
        EXPECT_TRUE(Logged("M No answer at ISP clock 1 kHz, trying 500 Hz ..."));
        const auto& l = m_host.lines;
        const auto failed = std::find(l.begin(), l.end(), "E Power On Failed");
        ASSERT_NE(failed, l.end());
        EXPECT_EQ(*(failed + 1), "E Cannot Communicate with Target Chip !");
        EXPECT_FALSE(Logged("M Auto Detecting AVR Chip ..."));
        EXPECT_FALSE(m_req.m_bDataValid);
        ExpectFailedEnd();
    }
}

// The signature the automatic clock's probe settled is the one the chip
// check judges: no further read. The selected chip's signature settles at
// the first read; any other takes a second read alike. A fixed clock has no
// probe and reads it once.
TEST_F(TaskEngineTest, ChipCheckTakesTheSignatureTheClockProbeSettled)
{
    const struct
    {
        int clock;
        const char* socket;
        int signatureReads;
        const char* found;
    } cases[] = {
        {ISP_CLOCK_AUTOMATIC, "ATmega328P", 1, "S Found: ATmega328P"},
        {ISP_CLOCK_AUTOMATIC, "ATmega8", 2, "W Continuing with user's permission"},
        {ISP_CLOCK_FASTEST, "ATmega328P", 1, "S Found: ATmega328P"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.clock) + " " + c.socket);
        NextRow();
        m_settings.nISPClock = c.clock;
        ASSERT_TRUE(usbasp_sim::SetFaults(std::string("wrong-chip=") + c.socket));
        m_host.answers = {true};

        EXPECT_TRUE(Run(TASK_READ_FUSES));

        EXPECT_EQ(CountInstructions(0x30), 3 * c.signatureReads);
        EXPECT_EQ(m_req.m_nSignature, ChipRecord(c.socket).m_nSignature);
        EXPECT_TRUE(Logged(c.found));
    }
}

TEST_F(TaskEngineTest, FixedClockIsSentOnceBeforePowerOn)
{
    ASSERT_TRUE(usbasp_sim::SetFaults("target-clock=1000000"));
    m_settings.nISPClock = 9;

    EXPECT_TRUE(Run(TASK_READ_FUSES));

    EXPECT_EQ(ClockRequests(), std::vector<int>{9});
    const auto log = usbasp_sim::RequestLog();
    const auto clock = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.request == kSetIspSck; });
    ASSERT_NE(clock, log.end());
    EXPECT_EQ((clock + 1)->request, kConnect);
    EXPECT_FALSE(Logged("M ISP clock: 187.5 kHz")) << "only the automatic choice reports its clock";
}

// A programmer that does not take the clock request keeps its own clock:
// no stepping down, one line, the usual power-on attempts.
TEST_F(TaskEngineTest, ProgrammerWithoutClockRequestKeepsItsOwnClock)
{
    usbasp_sim::SetCannedReply(kSetIspSck, {});

    EXPECT_TRUE(Run(TASK_READ_FUSES));

    EXPECT_EQ(ClockRequests(), std::vector<int>{12});
    EXPECT_EQ(std::count(m_host.lines.begin(), m_host.lines.end(), "W The programmer keeps its own ISP clock"), 1);
    EXPECT_TRUE(Logged("S Power On Success"));
    EXPECT_FALSE(Logged("M ISP clock: 1.5 MHz"));
}

// A whole ATmega2560 written, verified and read back with the address set
// once per 64 KiB segment: the chip and the image come out as before.
TEST_F(TaskEngineTest, WholeATmega2560RoundTripsWithOneAddressPerSegment)
{
    UseChip("ATmega2560");
    const Bytes program = Pattern(262144, 17);
    std::copy(program.begin(), program.end(), m_flash.begin());

    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH));

    EXPECT_EQ(usbasp_sim::Flash(), program);
    EXPECT_TRUE(m_req.m_bFlashVerified);
    // Writing and verifying each set the address at the start of each segment.
    EXPECT_EQ(CountRequests(kTypeIn, kSetLongAddress), 2 * 4);
    EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), 262144 / 4096);

    // Read back by a fresh run from the chip as written.
    const Bytes written = usbasp_sim::Flash();
    NextRow();
    UseChip("ATmega2560");
    usbasp_sim::SetFlash(0, written);
    std::fill(m_flash.begin(), m_flash.end(), 0x00);
    EXPECT_TRUE(Run(TASK_READ_FLASH));
    EXPECT_EQ(m_flash, program);
    EXPECT_EQ(CountRequests(kTypeIn, kSetLongAddress), 4);
    // No read crosses a segment boundary.
    uint32_t address = 0;
    for (const auto& r : usbasp_sim::RequestLog())
    {
        if (r.request == kSetLongAddress)
            address = static_cast<uint32_t>(r.value) | static_cast<uint32_t>(r.index) << 16;
        if (r.request != kReadFlash)
            continue;
        EXPECT_EQ(address / 0x10000, (address + r.length - 1) / 0x10000) << address;
        address += r.length;
    }
}

namespace
{
// Fuse write requests (Write Low, High and Extended Fuse) the run sent.
int FuseWriteRequests()
{
    const auto log = usbasp_sim::RequestLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const usbasp_sim::Request& r) {
        return r.request == kTransmit && (r.value == 0xA0AC || r.value == 0xA8AC || r.value == 0xA4AC);
    }));
}

// The fuse write judges the new values against what the chip holds when the
// task runs, read by the task itself: a chip changed between two tasks (by
// another program, say) is judged by its new values. A refused write sends
// no fuse write request and changes nothing before it either.
TEST_F(TaskEngineTest, FuseWriteIsJudgedAgainstTheFusesTheChipHolds)
{
    const struct
    {
        const char* label;
        uint8_t chipLow, chipHigh;
        uint8_t low, high;
        const char* reason; // nullptr: written without a question
    } cases[] = {
        {"RSTDISBL already programmed on the chip", 0x62, 0x59, 0x62, 0x59, nullptr},
        {"RSTDISBL newly programmed", 0x62, 0xD9, 0x62, 0x59,
         "programming RSTDISBL (high fuse bit 7) turns the RESET pin into an I/O pin and ends ISP programming"},
        {"crystal over the internal RC the chip runs on", 0x62, 0xD9, 0xFF, 0xD9,
         "the clock bits select External Crystal Oscillator, which needs parts outside the chip"},
        {"crystal over a crystal", 0xF7, 0xD9, 0xFF, 0xD9, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        NextRow();
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, c.chipLow);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, c.chipHigh);
        FillImagesWithData();
        m_req.m_nLowFuse = c.low;
        m_req.m_nHighFuse = c.high;
        m_req.m_bWriteLowFuse = m_req.m_bWriteHighFuse = true;
        m_host.answers = {false, false};

        const bool written = Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_FUSES);

        EXPECT_TRUE(Logged(wxString::Format("M Fuses on the chip: low %02X, high %02X, extended FF", c.chipLow,
                                            c.chipHigh)
                               .utf8_string()));
        EXPECT_EQ(m_req.m_ChipFusesBeforeWrite[FuseByte::High], std::optional<uint8_t>(c.chipHigh));
        if (!c.reason)
        {
            EXPECT_TRUE(written);
            EXPECT_TRUE(m_host.questions.empty());
            EXPECT_EQ(FuseWriteRequests(), 2);
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(m_req.m_bFuseWriteRefused);
        // The risk, then the offer to write the flash without that byte (No).
        ASSERT_EQ(m_host.questions.size(), 2u);
        EXPECT_EQ(m_host.questions[1].rfind("Go on: Go on without ", 0), 0u);
        EXPECT_EQ(m_host.questions[0].rfind("Warning: On the ATmega328P found on the programmer (1E 95 0F):\n\n", 0),
                  0u)
            << m_host.questions[0];
        EXPECT_TRUE(Logged(std::string("W ") + c.reason));
        EXPECT_EQ(FuseWriteRequests(), 0);
        EXPECT_EQ(CountRequests(kTypeIn, kWriteFlash), 0) << "nothing is written before the question";
        EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), c.chipHigh);
        ExpectRefusedFuseWriteEnd();
    }
}

// Layouts that rename RSTDISBL hide nothing: the program's own table knows
// where it is, and the damaged file is a question of its own. Answered No
// (the console's answer), nothing is written.
TEST_F(TaskEngineTest, DamagedLayoutsDoNotHideALockOut)
{
    const std::string layouts = testenv::MakeTempDir("damaged") + "/fuselayout.xml";
    std::string text = testenv::ReadFile(testenv::DataDir() + "/Data/fuselayout.xml");
    for (size_t at = text.find("name=\"RSTDISBL\""); at != std::string::npos; at = text.find("name=\"RSTDISBL\"", at))
        text.replace(at, 15, "name=\"RSTDISBL \"");
    testenv::WriteFile(layouts, text);
    m_req.m_strFuseLayoutFile = layouts;
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD9);
    m_req.m_nHighFuse = 0x59;
    m_req.m_bWriteHighFuse = true;
    m_host.answers = {false};

    EXPECT_FALSE(Run(TASK_WRITE_FUSES));
    EXPECT_TRUE(m_req.m_bFuseWriteRefused);
    EXPECT_NE(m_req.m_strFuseRisks.Find("the data files disagree with the program's own fuse table"), wxNOT_FOUND)
        << m_req.m_strFuseRisks;
    EXPECT_NE(m_req.m_strFuseRisks.Find("programming RSTDISBL (high fuse bit 7) turns the RESET pin into an I/O pin"),
              wxNOT_FOUND)
        << m_req.m_strFuseRisks;
    EXPECT_EQ(FuseWriteRequests(), 0);
    EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0xD9);
}

// With another chip on the socket than the one selected, and the wrong-chip
// question answered Yes, the fuse write is judged by the chip found: high DE
// programs the ATtiny13's RSTDISBL (high bit 0), harmless on an ATmega328P.
TEST_F(TaskEngineTest, WrongChipAnsweredYesIsJudgedByTheChipFound)
{
    for (const bool yes : {false, true})
    {
        SCOPED_TRACE(yes);
        NextRow();
        ASSERT_TRUE(usbasp_sim::SetFaults("wrong-chip=ATtiny13"));
        m_req.m_nHighFuse = 0xDE;
        m_req.m_bWriteHighFuse = true;
        m_host.answers = {true, yes};

        EXPECT_EQ(Run(TASK_WRITE_FUSES), yes);

        ASSERT_EQ(m_host.questions.size(), 2u);
        EXPECT_EQ(m_host.questions[0],
                  "Confirm: Incorrect Chip Found! Continue ?\n\nfound ATtiny13/ATtiny13A, 1E 90 07; selected ATmega328P");
        EXPECT_NE(m_host.questions[1].find("On the ATtiny13 found on the programmer (1E 90 07)"), std::string::npos);
        EXPECT_NE(m_host.questions[1].find("Programming RSTDISBL"), std::string::npos);
        EXPECT_TRUE(Logged("M Fuses on the chip: low 6A, high FF"));
        EXPECT_EQ(FuseWriteRequests(), yes ? 1 : 0);
        EXPECT_EQ(m_req.m_bFuseWriteRefused, !yes);
    }
}

// A No to the fuse check's question offers the rest of the task without the
// byte it warned about (here the high fuse, which would program RSTDISBL):
// flash, EEPROM and the harmless low fuse. Nothing to go on with, or a No
// to the offer, ends the run as the chip was, with no failure.
TEST_F(TaskEngineTest, RefusedRiskyFuseOffersTheRestWithoutIt)
{
    const struct
    {
        const char* label;
        uint32_t tasks;
        std::deque<bool> answers;
        size_t questions;
        bool goesOn;
    } cases[] = {
        {"Write All, going on", WRITE_ALL, {false, true}, 2, true},
        {"Write All, not going on", WRITE_ALL, {false, false}, 2, false},
        {"fuses alone, only the risky byte", TASK_WRITE_FUSES, {false}, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        NextRow();
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, 0x62);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD9);
        FillImagesWithData();
        m_req.m_nHighFuse = 0x59;
        m_req.m_bWriteHighFuse = true;
        if (c.tasks == WRITE_ALL)
        {
            m_req.m_nLowFuse = 0xE2;
            m_req.m_bWriteLowFuse = true;
        }
        m_host.answers = c.answers;

        EXPECT_EQ(Run(c.tasks), c.goesOn);

        ASSERT_EQ(m_host.questions.size(), c.questions);
        if (c.questions == 2)
        {
            EXPECT_EQ(m_host.questions[1], "Go on: Go on without High Fuse?\n\nThe chip keeps this byte as it is; "
                                           "the rest of the task is written as asked.");
        }
        EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::High), 0xD9);
        if (!c.goesOn)
        {
            EXPECT_EQ(FuseWriteRequests(), 0);
            EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), 0);
            EXPECT_TRUE(m_req.m_FusesLeftOut.empty());
            ExpectRefusedFuseWriteEnd();
            continue;
        }
        EXPECT_EQ(FuseWriteRequests(), 1);
        EXPECT_EQ(usbasp_sim::Fuse(usbasp_sim::FuseByte::Low), 0xE2);
        const Bytes chipFlash = usbasp_sim::Flash();
        const Bytes chipEEPROM = usbasp_sim::Eeprom();
        EXPECT_TRUE(std::equal(chipFlash.begin(), chipFlash.begin() + 32768, m_flash.begin()));
        EXPECT_TRUE(std::equal(chipEEPROM.begin(), chipEEPROM.begin() + 1024, m_eeprom.begin()));
        EXPECT_THAT(m_req.m_FusesLeftOut, ElementsAre(FuseByte::High));
        EXPECT_FALSE(m_req.m_bFuseWriteRefused);
        EXPECT_TRUE(Logged("W Not written, as the user chose: High Fuse"));
        EXPECT_TRUE(Logged("W * * * Task completed without High Fuse * * *"));
        EXPECT_FALSE(Logged(SUCCESS_BANNER));
        EXPECT_TRUE(m_host.errorBoxes.empty());
        EXPECT_FALSE(m_host.closeRequested) << "a run that left a byte out stays open";
    }
}
} // namespace

// Verify on its own writes nothing and compares every byte, also where the
// image is blank (fast verification passes blank blocks over only after a
// write). Each row injects differences into a chip that holds the image.
TEST_F(TaskEngineTest, VerifyAloneFindsExactlyTheInjectedDifferences)
{
    m_settings.bFastFlashVerification = true;
    const Bytes program = Pattern(0x800, 3);
    const struct
    {
        const char* name;
        std::function<void()> inject;
        std::vector<std::string> report;
    } rows[] = {
        {"none", [] {}, {}},
        {"one byte", [] { usbasp_sim::SetFlash(0x10, {0x00}); },
         {"0x0010: 1 byte differs (chip 0x00, file 0x73)"}},
        {"three ranges",
         [] {
             usbasp_sim::SetFlash(0x01F0, {0x00, 0x00, 0x00, 0x00});
             usbasp_sim::SetFlash(0x0700, {0x00, 0x00});
             usbasp_sim::SetFlash(0x4000, {0x12}); // in blank image space
         },
         {"0x01F0\u20130x01F3: 4 bytes differ", "0x0700\u20130x0701: 2 bytes differ",
          "0x4000: 1 byte differs (chip 0x12, file 0xFF)"}},
        {"everything",
         [] {
             // Every other byte of the program: far more than 20 ranges.
             for (uint32_t a = 0; a < 0x800; a += 2)
                 usbasp_sim::SetFlash(a, {static_cast<uint8_t>(~Pattern(0x800, 3)[a])});
         },
         {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        NextRow();
        std::copy(program.begin(), program.end(), m_flash.begin());
        usbasp_sim::SetFlash(0, program);
        row.inject();
        const int writesBefore = CountRequests(kTypeOut, kWriteFlash);

        const bool matched = Run(TASK_VERIFY_FLASH);

        EXPECT_EQ(CountRequests(kTypeOut, kWriteFlash), writesBefore);
        const auto& report = m_req.m_DifferenceLines;
        if (std::string(row.name) == "none")
        {
            EXPECT_TRUE(matched);
            EXPECT_TRUE(report.empty());
            EXPECT_TRUE(Logged("S Flash Memory Verification Success"));
            continue;
        }
        EXPECT_FALSE(matched);
        if (std::string(row.name) == "everything")
        {
            ASSERT_EQ(report.size(), 21u);
            EXPECT_EQ(report[20], wxString::FromUTF8("\u2026 and 1004 more ranges, 1024 bytes in all"));
            continue;
        }
        ASSERT_EQ(report.size(), row.report.size());
        for (size_t i = 0; i < report.size(); ++i)
        {
            EXPECT_THAT(std::string(report[i].utf8_str()), HasSubstr(row.report[i])) << i;
        }
    }
}

// A verification after a write, asked for by the task, runs whatever the
// settings say (a restore always verifies).
TEST_F(TaskEngineTest, RequestedVerificationRunsWithVerificationSwitchedOff)
{
    m_settings.bVerifyFlashWrite = false;
    m_settings.bVerifyEEPROMWrite = false;
    m_flash[0] = 0x0C;
    m_eeprom[5] = 0x42;

    EXPECT_TRUE(Run(TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_VERIFY_FLASH | TASK_WRITE_EEPROM | TASK_VERIFY_EEPROM));

    EXPECT_TRUE(Logged("S Flash Memory Verification Success"));
    EXPECT_TRUE(Logged("S EEPROM Memory Verification Success"));
    EXPECT_TRUE(m_req.m_bFlashVerified);
}

namespace
{
// A signature no chip record carries leaves nothing to judge the fuse write
// by: it asks (fails closed) even for harmless values.
TEST_F(TaskEngineTest, AnUnknownChipFoundAsksBeforeAnyFuseWrite)
{
    usbasp_sim::SetSignature(0x01021E);
    m_req.m_nHighFuse = 0xD9;
    m_req.m_bWriteHighFuse = true;
    m_host.answers = {true, false};

    EXPECT_FALSE(Run(TASK_WRITE_FUSES));

    ASSERT_EQ(m_host.questions.size(), 2u);
    EXPECT_EQ(m_host.questions[0], "Confirm: Incorrect Chip Found! Continue ?\n\nfound a chip not in the chip "
                                   "database, 1E 02 01; selected ATmega328P");
    EXPECT_NE(m_host.questions[1].find("(signature 1E 02 01) is not in the chip database"), std::string::npos)
        << m_host.questions[1];
    EXPECT_TRUE(m_req.m_bFuseWriteRefused);
    EXPECT_EQ(FuseWriteRequests(), 0);
}
}
