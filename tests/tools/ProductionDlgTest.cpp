// The production window on two virtual USBasps: its tiles follow the run,
// a fault on one programmer shows on its own tile only, Stop and Close end
// the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include <sys/resource.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include "chips/ChipDatabase.h"
#include "misc/UserFolders.h"
#include "production/ProductionLog.h"
#include "production/ProductionSetup.h"
#include "production/ProductionStore.h"
#include "settings/ConfigStore.h"
#include "session/ProgrammingSession.h"
#include "support/BoxRecorder.h"
#include "support/ButtonClick.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "tasks/TaskRequest.h"
#include "tools/ProductionDlg.h"
#include "usbasp_sim/Sim.h"

namespace
{
using testenv::ClickButton;

// Lets the window's timer run until the condition holds; false after 30 s.
bool RunUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000 && !condition(); ++i)
    {
        wxYield();
        wxMilliSleep(10);
    }
    return condition();
}

size_t LineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ProductionDlgTest : public testing::Test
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
        for (uint32_t i = 0; i < 512; ++i)
            job.flash[i] = static_cast<uint8_t>(i * 5 + 1);
        logFile = testenv::MakeTempDir("production-window") + "/log.csv";
        // Each test opens the window as it comes the first time.
        OpenConfigStore()->DeleteGroup("/Production");
    }
    void TearDown() override
    {
        delete dlg;
        usbasp_sim::Reset();
    }

    void Open(const std::vector<std::string>& faults)
    {
        usbasp_sim::SetProgrammers(static_cast<int>(faults.size()));
        for (size_t i = 0; i < faults.size(); ++i)
        {
            ASSERT_TRUE(usbasp_sim::SelectProgrammer(static_cast<int>(i)));
            ASSERT_TRUE(usbasp_sim::SetFaults(faults[i])) << faults[i];
        }
        dlg = new ProductionDlg(nullptr, job, chips, chipsFile, logFile);
        dlg->SetPollInterval(std::chrono::milliseconds(5));
        dlg->Show();
    }
    const ProductionDlg::Tile& Tile(size_t i) const { return dlg->m_tiles.at(i); }
    // Ticks or unticks a programmer as a click in the list does.
    void Tick(unsigned i, bool ticked)
    {
        dlg->WxListProgrammers->Check(i, ticked);
        wxCommandEvent tick(wxEVT_CHECKLISTBOX, dlg->WxListProgrammers->GetId());
        tick.SetInt(static_cast<int>(i));
        tick.SetEventObject(dlg->WxListProgrammers);
        dlg->WxListProgrammers->ProcessWindowEvent(tick);
    }
    wxString State(size_t i) const { return Tile(i).state->GetLabel(); }

    CAVRChipArray chips;
    std::string chipsFile;
    ProductionJob job;
    std::string logFile;
    ProductionDlg* dlg = nullptr;
};
}

// The boards recorded in the SQLite store beside a run's log.
static ::testing::AssertionResult StoredBoards(const std::string& logFile, std::vector<StoredBoard>& boards)
{
    std::string error;
    std::unique_ptr<ProductionStore> store = OpenSqliteStore(StoreFileBesideLog(logFile), "", error);
    if (!store || !store->Query(RecordFilter(), boards, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

TEST_F(ProductionDlgTest, BoundedRunPassesOnBothProgrammers)
{
    Open({"swap-boards=1", "swap-boards=1"});
    ASSERT_EQ(dlg->m_tiles.size(), 2u);
    EXPECT_EQ(dlg->WxListProgrammers->GetCount(), 2u);
    for (unsigned i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(dlg->WxListProgrammers->IsChecked(i));
        EXPECT_EQ(Tile(i).name->GetLabel(), dlg->WxListProgrammers->GetString(i));
        EXPECT_EQ(State(i), "waiting");
    }
    EXPECT_FALSE(dlg->WxButtonStop->IsEnabled());

    dlg->WxSpinBoards->SetValue(6);
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(dlg->Running());
    EXPECT_FALSE(dlg->WxButtonStart->IsEnabled());
    EXPECT_TRUE(dlg->WxButtonStop->IsEnabled());
    EXPECT_FALSE(dlg->WxListProgrammers->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));

    EXPECT_EQ(dlg->WxStaticTotals->GetLabel().BeforeFirst('B'), "Passed: 6   Failed: 0   ");
    unsigned passed = 0;
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(State(i), "stopped");
        const wxString counts = Tile(i).counts->GetLabel();
        EXPECT_TRUE(counts.StartsWith("passed ") && counts.EndsWith(", failed 0")) << counts;
        EXPECT_NE(counts, "passed 0, failed 0") << "each programmer did boards";
        unsigned long n = 0;
        counts.AfterFirst(' ').BeforeFirst(',').ToULong(&n);
        passed += n;
    }
    EXPECT_EQ(passed, 6u);
    EXPECT_EQ(LineCount(testenv::ReadFile(logFile)), 7u) << "the header and one line per board";
    // The run's boards in the list.
    ASSERT_EQ(dlg->WxListRecords->GetItemCount(), 6);
    for (long i = 0; i < 6; ++i)
        EXPECT_EQ(dlg->WxListRecords->GetItemText(i, 2), "PASS");
    EXPECT_TRUE(dlg->WxButtonStart->IsEnabled());
    EXPECT_FALSE(dlg->WxButtonStop->IsEnabled());

    // With nothing running, Close closes without a question.
    BoxRecorder recorder;
    dlg->Close();
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_TRUE(recorder.boxes.empty());
}

// A wrong chip on the second socket fails there, with its reason, while the
// first passes; Stop then ends both, and the tiles keep their counts.
// A log named without a folder goes to the user's folder, not the working
// folder (the program's data folder).
TEST_F(ProductionDlgTest, ALogNamedWithoutAFolderGoesToTheUsersFolder)
{
    testenv::ScopedCwd working(testenv::MakeTempDir("working"));
    Open({"swap-boards=1"});
    const wxString inUsers = wxFileName(UserOutputFolder(), "named-run.csv").GetFullPath();
    wxRemoveFile(inUsers);
    dlg->WxEditLogFile->SetValue("named-run.csv");
    dlg->WxSpinBoards->SetValue(1);
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    EXPECT_TRUE(wxFileExists(inUsers));
    EXPECT_FALSE(wxFileExists("named-run.csv")) << "written into " << wxGetCwd();
    wxRemoveFile(inUsers);
    wxRemoveFile(SerialNumberFile(inUsers));
}

TEST_F(ProductionDlgTest, FaultShowsOnItsOwnTileAndStopEndsTheRun)
{
    // The passing board is taken away only after many looks, so PASS stays.
    Open({"swap-boards=1000", "wrong-chip=ATtiny85"});
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(RunUntil([&] { return State(0) == "PASS" && State(1) == "FAIL"; }))
        << State(0) << " / " << State(1);
    EXPECT_EQ(Tile(0).panel->GetBackgroundColour(), wxColour(20, 140, 45));
    EXPECT_EQ(Tile(1).panel->GetBackgroundColour(), wxColour(200, 30, 30));
    EXPECT_FALSE(Tile(1).detail->GetLabel().empty()) << "the reason";
    EXPECT_EQ(Tile(1).counts->GetLabel(), "passed 0, failed 1");
    EXPECT_EQ(Tile(0).counts->GetLabel(), "passed 1, failed 0");

    ClickButton(dlg->WxButtonStop);
    EXPECT_FALSE(dlg->WxButtonStop->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    EXPECT_EQ(State(0), "stopped");
    EXPECT_EQ(State(1), "stopped");
    EXPECT_EQ(dlg->WxStaticTotals->GetLabel().BeforeFirst('B'), "Passed: 1   Failed: 1   ");
    const std::string log = testenv::ReadFile(logFile);
    EXPECT_EQ(LineCount(log), 3u);
    EXPECT_NE(log.find(",FAIL,"), std::string::npos) << log;
}

// An unticked programmer gets no tile and no board; serial numbers go on
// from the number kept beside the log.
TEST_F(ProductionDlgTest, OnlyTickedProgrammersRunWithSerialNumbers)
{
    Open({"swap-boards=1", "swap-boards=1"});
    Tick(1, false);
    EXPECT_FALSE(Tile(1).panel->IsShown());

    dlg->WxCheckSerial->SetValue(true);
    dlg->WxEditSerialAddress->SetValue("0x20");
    dlg->WxComboSerialFormat->SetValue("u16le");
    dlg->WxEditSerialStart->SetValue("700");
    dlg->WxEditSerialStep->SetValue("5");
    dlg->WxSpinBoards->SetValue(2);
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    EXPECT_EQ(Tile(0).counts->GetLabel(), "passed 2, failed 0");
    const std::string log = testenv::ReadFile(logFile);
    EXPECT_NE(log.find(",700,PASS,"), std::string::npos) << log;
    EXPECT_NE(log.find(",705,PASS,"), std::string::npos) << log;
    EXPECT_EQ(log.find("usb:SIM2"), std::string::npos) << log;
    ASSERT_TRUE(usbasp_sim::SelectProgrammer(0));
    const std::vector<uint8_t> eeprom = usbasp_sim::Eeprom();
    EXPECT_EQ(eeprom[0x20] | eeprom[0x21] << 8, 705);

    // A bad option is refused before any board.
    BoxRecorder recorder;
    dlg->WxEditSerialStep->SetValue("0");
    ClickButton(dlg->WxButtonStart);
    EXPECT_FALSE(dlg->Running());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "Serial number step: enter a number from 1 to 4294967295.");
}

// The store beside the log takes over the number file an older station
// kept there; one it cannot read refuses Start with a box, before any board.
TEST_F(ProductionDlgTest, StartTakesOverTheOldSerialNumberFileOrIsRefused)
{
    Open({"swap-boards=1"});
    dlg->WxCheckSerial->SetValue(true);
    dlg->WxSpinBoards->SetValue(1);
    const std::string old = SerialNumberFile(wxString::FromUTF8(logFile)).utf8_string();
    testenv::WriteFile(old, "12 boards\n");

    BoxRecorder recorder;
    ClickButton(dlg->WxButtonStart);
    EXPECT_FALSE(dlg->Running());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, old + ": not a serial number file (one decimal number expected)");
    EXPECT_EQ(recorder.boxes[0].style & wxICON_MASK, wxICON_ERROR);
    EXPECT_FALSE(std::filesystem::exists(logFile)) << "a refused run leaves the log alone";

    testenv::WriteFile(old, "12\n");
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(dlg->Running());
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    EXPECT_NE(testenv::ReadFile(logFile).find(",12,PASS,"), std::string::npos) << testenv::ReadFile(logFile);
    EXPECT_EQ(recorder.boxes.size(), 1u);
    std::vector<StoredBoard> boards;
    ASSERT_TRUE(StoredBoards(logFile, boards));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].serial, 12u);
    EXPECT_EQ(boards[0].result, "PASS");
    EXPECT_EQ(boards[0].station, DefaultStationName());
}

// Search Again follows the bus between runs: an unplugged programmer goes,
// one still there keeps its tick and tile, a new one comes ticked.
TEST_F(ProductionDlgTest, SearchAgainFollowsTheProgrammersAttached)
{
    Open({"swap-boards=1", "swap-boards=1"});
    Tick(0, false);
    const wxPanel* first = Tile(0).panel;
    EXPECT_TRUE(dlg->WxButtonSearch->IsEnabled());

    usbasp_sim::SetProgrammers(3);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(usbasp_sim::SelectProgrammer(i));
        ASSERT_TRUE(usbasp_sim::SetFaults(i == 1 ? "no-device" : "swap-boards=1"));
    }
    ClickButton(dlg->WxButtonSearch);
    ASSERT_EQ(dlg->WxListProgrammers->GetCount(), 2u);
    ASSERT_EQ(dlg->m_tiles.size(), 2u);
    EXPECT_EQ(dlg->WxListProgrammers->GetString(0), "usb:SIM1");
    EXPECT_EQ(dlg->WxListProgrammers->GetString(1), "usb:SIM3");
    EXPECT_FALSE(dlg->WxListProgrammers->IsChecked(0));
    EXPECT_TRUE(dlg->WxListProgrammers->IsChecked(1));
    EXPECT_EQ(Tile(0).panel, first);
    EXPECT_FALSE(Tile(0).panel->IsShown());
    EXPECT_TRUE(Tile(1).panel->IsShown());
    EXPECT_EQ(Tile(1).name->GetLabel(), "usb:SIM3");
    EXPECT_EQ(State(1), "waiting");

    // Not during a run: the run's programmers are the ones it started with.
    dlg->WxSpinBoards->SetValue(2);
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(dlg->Running());
    EXPECT_FALSE(dlg->WxButtonSearch->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    EXPECT_TRUE(dlg->WxButtonSearch->IsEnabled());
    const std::string log = testenv::ReadFile(logFile);
    EXPECT_EQ(LineCount(log), 3u) << log;
    EXPECT_EQ(log.find("usb:SIM1"), std::string::npos) << "unticked:\n" << log;
    EXPECT_EQ(Tile(1).counts->GetLabel(), "passed 2, failed 0");

    // The tile of a programmer still there keeps its counts; none attached
    // leaves nothing to start.
    ASSERT_TRUE(usbasp_sim::SelectProgrammer(1));
    ASSERT_TRUE(usbasp_sim::SetFaults(""));
    ClickButton(dlg->WxButtonSearch);
    ASSERT_EQ(dlg->m_tiles.size(), 3u);
    EXPECT_EQ(Tile(2).counts->GetLabel(), "passed 2, failed 0");
    EXPECT_TRUE(dlg->WxListProgrammers->IsChecked(1)) << "back, so new";
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(usbasp_sim::SelectProgrammer(i));
        ASSERT_TRUE(usbasp_sim::SetFaults("no-device"));
    }
    ClickButton(dlg->WxButtonSearch);
    EXPECT_EQ(dlg->WxListProgrammers->GetCount(), 0u);
    EXPECT_TRUE(dlg->m_tiles.empty());
    EXPECT_FALSE(dlg->WxButtonStart->IsEnabled());
}

// Close (or Escape) during a run asks first: No leaves it running; Yes stops it and the
// window goes once the programmers have finished their boards.
TEST_F(ProductionDlgTest, CloseDuringARunAsksAndStopsFirst)
{
    Open({"swap-boards=1", "swap-boards=1"});
    ClickButton(dlg->WxButtonStart);
    wxTEST_DIALOG(dlg->Close(), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_TRUE(dlg->Running());
    EXPECT_TRUE(dlg->IsShown());
    // Escape goes the same way, never straight out.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    wxTEST_DIALOG(dlg->GetEventHandler()->ProcessEvent(escape), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_TRUE(dlg->Running());
    EXPECT_TRUE(dlg->IsShown());

    wxTEST_DIALOG(dlg->Close(), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_TRUE(dlg->IsShown()) << "not before the boards under way are done";
    EXPECT_FALSE(dlg->WxButtonClose->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    ASSERT_TRUE(RunUntil([&] { return !dlg->IsShown(); }));
}

// A board line the log does not take (a full disk: here a file size limit
// just past the header) ends the run before the next board, with a box that
// says why.
TEST_F(ProductionDlgTest, LogThatTakesNoLineStopsTheRunWithABox)
{
    Open({"swap-boards=1"});
    dlg->WxSpinBoards->SetValue(4);
    // Room for the store beside the log, not for a line more of the log.
    const std::string header = std::string(ProductionLog::Header()) + "\n";
    testenv::WriteFile(logFile, header + std::string(262144 - header.size() - 1, '#') + "\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = 262144 + 1;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    BoxRecorder recorder;
    ClickButton(dlg->WxButtonStart);
    const bool ended = RunUntil([&] { return !dlg->Running(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(ended);
    EXPECT_EQ(dlg->WxStaticTotals->GetLabel().BeforeFirst('B'), "Passed: 1   Failed: 0   ");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].message, "The production log cannot be written (" + logFile +
                                             ": File too large): the run stopped before the next board.");
    EXPECT_EQ(recorder.boxes[0].style & wxICON_MASK, wxICON_ERROR);
}

// The settings come back when the window opens again, and the run's records
// carry the station, operator and lot typed; the store's password is shown
// masked and a changed store takes the place of the remembered one.
TEST_F(ProductionDlgTest, TheWindowRemembersItsSettingsAndTheRunRecordsThem)
{
    Open({"swap-boards=1"});
    EXPECT_TRUE(dlg->WxEditStore->GetValue().empty());
    dlg->WxCheckSerial->SetValue(true);
    dlg->WxChoiceSerialMemory->SetSelection(1);
    dlg->WxEditSerialAddress->SetValue("0x7F00");
    dlg->WxComboSerialFormat->SetValue("u16be");
    dlg->WxEditSerialStart->SetValue("300");
    dlg->WxEditSerialStep->SetValue("3");
    dlg->WxEditStore->SetValue("postgresql://ann:s3cret@db.line/production");
    dlg->WxEditStation->SetValue("bench 2");
    dlg->WxEditOperator->SetValue("Ann");
    dlg->WxEditLot->SetValue("L-17");
    dlg->Close();
    delete dlg;
    dlg = nullptr;

    Open({"swap-boards=1"});
    EXPECT_TRUE(dlg->WxCheckSerial->GetValue());
    EXPECT_TRUE(dlg->WxEditSerialAddress->IsEnabled());
    EXPECT_EQ(dlg->WxChoiceSerialMemory->GetSelection(), 1);
    EXPECT_EQ(dlg->WxEditSerialAddress->GetValue(), "0x7F00");
    EXPECT_EQ(dlg->WxComboSerialFormat->GetValue(), "u16be");
    EXPECT_EQ(dlg->WxEditSerialStart->GetValue(), "300");
    EXPECT_EQ(dlg->WxEditSerialStep->GetValue(), "3");
    EXPECT_EQ(dlg->WxEditStore->GetValue(), "postgresql://ann:****@db.line/production");
    EXPECT_EQ(dlg->WxEditStation->GetValue(), "bench 2");
    EXPECT_EQ(dlg->WxEditOperator->GetValue(), "Ann");
    EXPECT_EQ(dlg->WxEditLot->GetValue(), "L-17");
    wxString stored;
    EXPECT_TRUE(OpenConfigStore()->Read("/Production/Store", &stored));
    EXPECT_EQ(stored, "postgresql://ann:s3cret@db.line/production") << "kept as typed in the user's file";

    // Closed unchanged, the store is still the one typed, not the mask.
    dlg->Close();
    delete dlg;
    dlg = nullptr;
    Open({"swap-boards=1"});
    EXPECT_TRUE(OpenConfigStore()->Read("/Production/Store", &stored));
    EXPECT_EQ(stored, "postgresql://ann:s3cret@db.line/production");

    // Empty: SQLite beside the log, and the records say who, where and which lot.
    dlg->WxEditStore->SetValue("");
    dlg->WxChoiceSerialMemory->SetSelection(0);
    dlg->WxEditSerialAddress->SetValue("0x10");
    dlg->WxSpinBoards->SetValue(1);
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(dlg->Running());
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    std::vector<StoredBoard> boards;
    ASSERT_TRUE(StoredBoards(logFile, boards));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].serial, 300u);
    EXPECT_EQ(boards[0].station, "bench 2");
    EXPECT_EQ(boards[0].operatorName, "Ann");
    EXPECT_EQ(boards[0].lot, "L-17");
    ASSERT_EQ(dlg->WxListRecords->GetItemCount(), 1);
    EXPECT_EQ(dlg->WxListRecords->GetItemText(0, 1), "300");
    EXPECT_EQ(dlg->WxListRecords->GetItemText(0, 2), "PASS");

    // A second run lists its own boards only.
    ClickButton(dlg->WxButtonStart);
    ASSERT_TRUE(RunUntil([&] { return !dlg->Running(); }));
    ASSERT_EQ(dlg->WxListRecords->GetItemCount(), 1);
    EXPECT_EQ(dlg->WxListRecords->GetItemText(0, 1), "303");
}

// A store that cannot be reached refuses Start with a box that names the
// server but not its password.
TEST_F(ProductionDlgTest, AStoreThatCannotBeReachedIsRefusedWithoutShowingItsPassword)
{
    Open({"swap-boards=1"});
    const std::string folder = testenv::MakeTempDir("production-no-server");
    dlg->WxEditStore->SetValue(wxString::FromUTF8("postgresql://ann:s3cret@/production?host=" + folder));
    BoxRecorder recorder;
    ClickButton(dlg->WxButtonStart);
    EXPECT_FALSE(dlg->Running());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const std::string& message = recorder.boxes[0].message;
    EXPECT_EQ(message.rfind("postgresql://ann:****@/production?host=" + folder + ": production store: ", 0), 0u)
        << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(logFile)) << "a refused run leaves the log alone";
}
