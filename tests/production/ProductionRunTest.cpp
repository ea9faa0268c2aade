// Programmers run in parallel against the virtual USBasp, each board
// swapped by the simulated operator (fault swap-boards).
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "chips/ChipDatabase.h"
#include "production/ProductionLog.h"
#include "production/ProductionRun.h"
#include "session/ProgrammingSession.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "tasks/TaskRequest.h"
#include "usbasp_sim/Sim.h"

using testenv::ReadFile;
using testenv::WriteFile;

namespace
{
constexpr uint32_t kSerialAddress = 0x10;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ProductionRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        usbasp_sim::Reset();
        chipsFile = testenv::DataDir() + "/Data/chips.xml";
        ASSERT_TRUE(ReadChipDatabase(chipsFile, chips));
        ProgrammingSession lookup;
        lookup.SetChipDatabase(chips, chipsFile);
        ASSERT_TRUE(lookup.FindChip("ATmega328P", job.chip));
        job.flash.assign(FLASH_IMAGE_SIZE, 0xFF);
        job.eeprom.assign(EEPROM_IMAGE_SIZE, 0xFF);
        for (uint32_t i = 0; i < 1024; ++i)
            job.flash[i] = static_cast<uint8_t>(i * 7 + 3);
        job.serial = true;
        std::string error;
        ASSERT_TRUE(SerialFormat::Parse("u16le", job.serialFormat, error));
        job.serialAddress = kSerialAddress;
        job.serialInEEPROM = true;
        folder = testenv::MakeTempDir("production");
        ASSERT_TRUE(serials.Open(folder + "/next", 500, 1, error)) << error;
        ASSERT_TRUE(log.Open(folder + "/log.csv", error)) << error;
    }
    void TearDown() override { usbasp_sim::Reset(); }

    // `faults[i]` for programmer i; their ports by serial number (a lone
    // programmer has none: by its place). The bus time is slept, so a board
    // takes long enough that every programmer is at work before the first
    // one is done.
    std::vector<std::string> Programmers(const std::vector<std::string>& faults)
    {
        usbasp_sim::SetProgrammers(static_cast<int>(faults.size()));
        std::vector<std::string> ports;
        for (size_t i = 0; i < faults.size(); ++i)
        {
            EXPECT_TRUE(usbasp_sim::SelectProgrammer(static_cast<int>(i)));
            EXPECT_TRUE(usbasp_sim::SetFaults(faults[i])) << faults[i];
            usbasp_sim::SetSleeping(true);
            ports.push_back(faults.size() == 1 ? "usb:001:002" : "usb:SIM" + std::to_string(i + 1));
        }
        return ports;
    }

    std::unique_ptr<ProductionRun> MakeRun(const std::vector<std::string>& ports, unsigned boards)
    {
        auto run = std::make_unique<ProductionRun>(job, chips, wxString(chipsFile), ports, &serials, &log);
        run->SetPollInterval(std::chrono::milliseconds(5));
        run->SetBoardLimit(boards);
        return run;
    }

    // The log's board lines, without the header.
    std::vector<std::string> Boards()
    {
        std::vector<std::string> lines = Lines(ReadFile(folder + "/log.csv"));
        EXPECT_EQ(lines.at(0), ProductionLog::Header());
        lines.erase(lines.begin());
        return lines;
    }

    // The serial column of each board line (no field of these is quoted).
    static std::vector<std::string> Column(const std::vector<std::string>& lines, int column)
    {
        std::vector<std::string> values;
        for (const std::string& line : lines)
        {
            std::istringstream in(line);
            std::string field;
            for (int i = 0; i <= column; ++i)
                std::getline(in, field, ',');
            values.push_back(field);
        }
        return values;
    }

    CAVRChipArray chips;
    std::string chipsFile;
    ProductionJob job;
    std::string folder;
    SerialNumbers serials;
    ProductionLog log;
};

TEST_F(ProductionRunTest, ProgrammersShareTheBoardsEachWithItsOwnSerialNumber)
{
    auto run = MakeRun(Programmers({"swap-boards=1", "swap-boards=1"}), 4);
    run->Start();
    run->Wait();

    const ProductionTotals totals = run->Totals();
    EXPECT_EQ(totals.passed, 4u);
    EXPECT_EQ(totals.failed, 0u);
    for (const ProgrammerTile& tile : run->Tiles())
    {
        EXPECT_GE(tile.passed, 1u) << tile.port << " worked beside the other";
        EXPECT_EQ(tile.state, ProgrammerTile::State::Stopped);
    }
    const std::vector<std::string> boards = Boards();
    ASSERT_EQ(boards.size(), 4u);
    const std::vector<std::string> numbers = Column(boards, 3);
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()),
              (std::set<std::string>{"500", "501", "502", "503"}));
    for (const std::string& result : Column(boards, 4))
        EXPECT_EQ(result, "PASS");
    EXPECT_EQ(serials.Next(), 504u);

    // Each socket holds its last board: the image and its serial number.
    const std::set<std::string> given(numbers.begin(), numbers.end());
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(usbasp_sim::SelectProgrammer(i));
        const std::vector<uint8_t> flash = usbasp_sim::Flash();
        EXPECT_TRUE(std::equal(job.flash.begin(), job.flash.begin() + 1024, flash.begin())) << i;
        const std::vector<uint8_t> eeprom = usbasp_sim::Eeprom();
        const unsigned serial = eeprom[kSerialAddress] | eeprom[kSerialAddress + 1] << 8;
        EXPECT_EQ(given.count(std::to_string(serial)), 1u) << i;
    }
}

// A wrong chip on one socket fails that board (its number is spoilt, never
// given again) and the other programmer goes on.
TEST_F(ProductionRunTest, FailedBoardOnOneProgrammerLeavesTheOtherWorking)
{
    auto run = MakeRun(Programmers({"swap-boards=1", "wrong-chip=ATtiny85"}), 4);
    run->Start();
    run->Wait();

    const std::vector<ProgrammerTile> tiles = run->Tiles();
    EXPECT_EQ(tiles[0].passed, 3u);
    EXPECT_EQ(tiles[1].failed, 1u);
    EXPECT_EQ(tiles[1].passed, 0u);
    const std::vector<std::string> boards = Boards();
    ASSERT_EQ(boards.size(), 4u);
    std::set<std::string> numbers;
    int spoilt = 0;
    for (const std::string& line : boards)
    {
        const std::string serial = Column({line}, 3)[0];
        numbers.insert(serial.substr(0, 3));
        if (line.find("usb:SIM2") != std::string::npos)
        {
            ++spoilt;
            EXPECT_NE(serial.find("(spoilt)"), std::string::npos) << line;
            EXPECT_EQ(Column({line}, 4)[0], "FAIL") << line;
            EXPECT_NE(Column({line}, 2)[0], "") << "the signature read is logged: " << line;
            EXPECT_GT(Column({line}, 6)[0].size(), 0u) << "a reason: " << line;
        }
    }
    EXPECT_EQ(spoilt, 1);
    EXPECT_EQ(numbers.size(), 4u) << "no number given twice";
}

TEST_F(ProductionRunTest, UnpluggedProgrammerIsLostAndTheOthersGoOn)
{
    // Unplugged in the middle of its first board.
    auto run = MakeRun(Programmers({"swap-boards=1", "unplug-after=30"}), 3);
    run->Start();
    run->Wait();

    const std::vector<ProgrammerTile> tiles = run->Tiles();
    EXPECT_EQ(tiles[1].state, ProgrammerTile::State::Lost);
    EXPECT_EQ(tiles[1].failed, 1u);
    EXPECT_EQ(tiles[0].passed, 2u);
    EXPECT_EQ(run->Totals().lost, 1u);
    EXPECT_EQ(Boards().size(), 3u);
}

// A board already on the socket at the start is the first; while it stays
// it is not programmed again. Stop ends the waiting programmer.
TEST_F(ProductionRunTest, BoardThatStaysIsProgrammedOnceUntilStopped)
{
    auto run = MakeRun(Programmers({""}), 0);
    run->Start();
    for (int i = 0; i < 500 && run->Totals().passed + run->Totals().failed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // many polls
    EXPECT_FALSE(run->Finished());
    run->Stop();
    run->Wait();
    EXPECT_EQ(run->Totals().passed, 1u);
    EXPECT_EQ(run->Tiles()[0].state, ProgrammerTile::State::Stopped);
    EXPECT_EQ(Boards().size(), 1u);
}

// A fresh chip runs on its factory clock (1 MHz): the look for a board must
// reach it before any board has set the automatic clock.
TEST_F(ProductionRunTest, BoardOnItsFactoryClockIsFound)
{
    auto run = MakeRun(Programmers({"slow-target"}), 1);
    run->Start();
    for (int i = 0; i < 1000 && !run->Finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run->Stop();
    run->Wait();
    EXPECT_EQ(run->Totals().passed, 1u);
}

// An empty socket at a slow fixed ISP clock (8 kHz: the firmware's 32
// programming-enable tries take 128 ms) is an empty socket, not a lost
// programmer.
TEST_F(ProductionRunTest, EmptySocketAtASlowClockIsNoLostProgrammer)
{
    job.settings.nISPClock = 5;
    auto run = MakeRun(Programmers({"no-target"}), 1);
    usbasp_sim::SetSleeping(false);
    run->Start();
    for (int i = 0; i < 1000 && usbasp_sim::GetStats().requests[5].transfers < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(usbasp_sim::GetStats().requests[5].transfers, 3u) << "it keeps looking";
    EXPECT_EQ(run->Tiles()[0].state, ProgrammerTile::State::Waiting);
    run->Stop();
    run->Wait();
    EXPECT_EQ(run->Totals().lost, 0u);
}

TEST_F(ProductionRunTest, JobCheckRefusesSerialNumbersPastTheMemory)
{
    const CAVRChip& chip = chips[job.chip];
    EXPECT_EQ(CheckJob(job, chip), "");
    job.serialAddress = chip.m_nEEPROMSize - 2;
    EXPECT_EQ(CheckJob(job, chip), "") << "u16 in the last two bytes";
    job.serialAddress = chip.m_nEEPROMSize - 1;
    EXPECT_NE(CheckJob(job, chip), "");
    std::string error;
    ASSERT_TRUE(SerialFormat::Parse("ascii:SN%06u", job.serialFormat, error));
    job.serialAddress = chip.m_nEEPROMSize - 8;
    EXPECT_NE(CheckJob(job, chip), "") << "the largest number is 12 characters: SN4294967295";
    job.serialAddress = chip.m_nEEPROMSize - 12;
    EXPECT_EQ(CheckJob(job, chip), "");
}
}

// A board whose line the log does not take stops the run before the next
// board, and the run says why; the boards still to come are not begun.
TEST_F(ProductionRunTest, LogThatCannotBeWrittenStopsTheRunBeforeTheNextBoard)
{
    auto run = MakeRun(Programmers({"swap-boards=1"}), 4);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = std::string(ProductionLog::Header()).size() + 1; // the header, no line
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    run->Start();
    run->Wait();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(run->Totals().passed + run->Totals().failed, 1u);
    EXPECT_EQ(run->StopReason(), "The production log cannot be written (" + folder +
                                     "/log.csv: File too large): the run stopped before the next board.");
    EXPECT_TRUE(Boards().empty());
}

// A serial number in the flash may go where the image is blank, never over
// its data (the reset vector at 0 would leave every board broken); an ASCII
// number is as long as its pattern makes it.
TEST_F(ProductionRunTest, JobCheckKeepsSerialNumbersOffTheProgram)
{
    const CAVRChip& chip = chips[job.chip];
    std::string error;
    job.serialInEEPROM = false;
    for (uint32_t address : {0u, 0x200u, 0x3FFu})
    {
        job.serialAddress = address;
        EXPECT_NE(CheckJob(job, chip).find("would overwrite data of the flash image"), std::string::npos) << address;
    }
    job.serialAddress = 0x400;
    EXPECT_EQ(CheckJob(job, chip), "") << "just past the program";
    job.serialAddress = 0;
    EXPECT_EQ(CheckJob(job, chip).substr(0, 60), "the serial number at 0x0 to 0x1 would overwrite data of the ");

    job.serialInEEPROM = true;
    ASSERT_TRUE(SerialFormat::Parse("ascii:%0300u", job.serialFormat, error));
    job.serialAddress = chip.m_nEEPROMSize - 300;
    EXPECT_EQ(CheckJob(job, chip), "");
    job.serialAddress = chip.m_nEEPROMSize - 299;
    EXPECT_NE(CheckJob(job, chip), "") << "a 300-character number does not fit 299 bytes";
}
