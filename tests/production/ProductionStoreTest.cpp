#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>

#include "production/ProductionStore.h"
#include "production/StoreJournal.h"
#include "support/PostgresServer.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
using Opener = std::function<std::unique_ptr<ProductionStore>(std::string& error)>;

StoredBoard Board(const std::string& port, const std::string& lot)
{
    StoredBoard board;
    board.time = StoreTimeNow();
    board.station = "bench-1";
    board.programmerKind = "USBasp";
    board.programmerPort = port;
    board.programmerSerial = "SIM1";
    board.operatorName = "Ana";
    board.lot = lot;
    board.chip = "ATmega328P";
    board.flashSha256 = std::string(64, 'a');
    board.fuses = "low=E2 high=D9";
    return board;
}

// What every engine must do: two connections (two stations) with four
// programmers each take numbers at once, each number once and none
// skipped; results complete their records, failed boards' numbers are
// spoilt, and the records answer by lot and serial number.
void CheckStore(const Opener& open)
{
    std::string error;
    std::unique_ptr<ProductionStore> stations[2] = {open(error), nullptr};
    ASSERT_TRUE(stations[0]) << error;
    stations[1] = open(error);
    ASSERT_TRUE(stations[1]) << error;
    SerialPlan plan;
    plan.start = 100;
    ASSERT_TRUE(stations[0]->Plan(plan, error)) << error;
    plan.start = 5; // the stored next number wins
    ASSERT_TRUE(stations[1]->Plan(plan, error)) << error;

    constexpr int kBoards = 15;
    std::vector<std::thread> programmers;
    std::vector<std::vector<StoredBoard>> done(8);
    for (int p = 0; p < 8; ++p)
        programmers.emplace_back([&, p] {
            ProductionStore& store = *stations[p % 2];
            for (int i = 0; i < kBoards; ++i)
            {
                StoredBoard board = Board("usb:SIM" + std::to_string(p), p < 4 ? "lot-a" : "lot-b");
                std::string why;
                if (!store.Begin(board, true, why))
                {
                    ADD_FAILURE() << why;
                    return;
                }
                board.result = i % 5 == 4 ? "FAIL" : "PASS";
                board.spoilt = board.result == "FAIL";
                board.reason = board.spoilt ? "verify failed at 0x0010" : "";
                board.serialText = "SN" + std::to_string(*board.serial);
                board.signature = "1E 95 0F";
                board.seconds = 1.5;
                if (!store.Finish(board, why))
                    ADD_FAILURE() << why;
                done[p].push_back(board);
            }
        });
    for (std::thread& t : programmers)
        t.join();

    std::vector<StoredBoard> all;
    ASSERT_TRUE(stations[1]->Query(RecordFilter(), all, error)) << error;
    ASSERT_EQ(all.size(), 8u * kBoards);
    std::set<uint32_t> serials;
    for (const StoredBoard& b : all)
    {
        ASSERT_TRUE(b.serial);
        EXPECT_TRUE(serials.insert(*b.serial).second) << *b.serial << " given twice";
        EXPECT_NE(b.result, "started") << *b.serial;
        EXPECT_EQ(b.spoilt, b.result == "FAIL");
        EXPECT_EQ(b.serialText, "SN" + std::to_string(*b.serial));
    }
    EXPECT_EQ(*serials.begin(), 100u);
    EXPECT_EQ(*serials.rbegin(), 100u + 8 * kBoards - 1) << "no gaps";
    uint64_t next = 0;
    ASSERT_TRUE(stations[0]->Next(next, error)) << error;
    EXPECT_EQ(next, 100u + 8 * kBoards);

    // One record by its number, whole.
    RecordFilter one;
    one.serial = done[5][4].serial;
    std::vector<StoredBoard> found;
    ASSERT_TRUE(stations[0]->Query(one, found, error)) << error;
    ASSERT_EQ(found.size(), 1u);
    const StoredBoard& b = found[0];
    EXPECT_EQ(b.programmerPort, "usb:SIM5");
    EXPECT_EQ(b.lot, "lot-b");
    EXPECT_EQ(b.station, "bench-1");
    EXPECT_EQ(b.operatorName, "Ana");
    EXPECT_EQ(b.programmerSerial, "SIM1");
    EXPECT_EQ(b.chip, "ATmega328P");
    EXPECT_EQ(b.signature, "1E 95 0F");
    EXPECT_EQ(b.result, "FAIL");
    EXPECT_TRUE(b.spoilt);
    EXPECT_EQ(b.reason, "verify failed at 0x0010");
    EXPECT_DOUBLE_EQ(b.seconds, 1.5);
    EXPECT_EQ(b.flashSha256, std::string(64, 'a'));
    EXPECT_EQ(b.fuses, "low=E2 high=D9");

    RecordFilter lot;
    lot.lot = "lot-a";
    ASSERT_TRUE(stations[0]->Query(lot, found, error)) << error;
    EXPECT_EQ(found.size(), 4u * kBoards);
    RecordFilter later;
    later.since = "2999-01-01";
    ASSERT_TRUE(stations[0]->Query(later, found, error)) << error;
    EXPECT_TRUE(found.empty());

    // A board without serial numbers is recorded too; the numbers run out
    // at the plan's largest, and nothing is recorded then.
    StoredBoard plain = Board("usb:SIM9", "lot-c");
    ASSERT_TRUE(stations[0]->Begin(plain, false, error)) << error;
    EXPECT_FALSE(plain.serial);
    plan.largest = 100 + 8 * kBoards;
    ASSERT_TRUE(stations[0]->Plan(plan, error)) << error;
    StoredBoard last = Board("usb:SIM9", "lot-c"), none = Board("usb:SIM9", "lot-c");
    ASSERT_TRUE(stations[0]->Begin(last, true, error)) << error;
    EXPECT_EQ(*last.serial, plan.largest);
    EXPECT_FALSE(stations[0]->Begin(none, true, error));
    EXPECT_EQ(error, "no serial numbers left");
    lot.lot = "lot-c";
    ASSERT_TRUE(stations[0]->Query(lot, found, error)) << error;
    EXPECT_EQ(found.size(), 2u);
    plan.largest = plan.largest - 1;
    EXPECT_FALSE(stations[1]->Plan(plan, error)) << "the next number is past the format's largest";
}
}

TEST(ProductionStore, SqliteGivesEachNumberOnceAcrossConnections)
{
    const std::string file = testenv::MakeTempDir("store") + "/prod.db";
    CheckStore([&](std::string& error) { return OpenSqliteStore(file, "", error); });
}

// One server for the engine's cases: its start is the costly part.
TEST(ProductionStore, PostgresGivesEachNumberOnceAcrossConnectionsAndSurvivesARestart)
{
    PostgresServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << "the test's PostgreSQL server did not start: " << error;
    CheckStore([&](std::string& why) { return OpenPostgresStore(server.Connection(), why); });

    // The server goes away: no board is begun and no number handed out;
    // when it is back the same connection goes on after the last number.
    std::unique_ptr<ProductionStore> store = OpenPostgresStore(server.Connection(), error);
    ASSERT_TRUE(store) << error;
    uint64_t before = 0;
    ASSERT_TRUE(store->Next(before, error)) << error;
    ASSERT_TRUE(server.Stop(error)) << error;
    StoredBoard board = Board("usb:SIM1", "lot-d");
    EXPECT_FALSE(store->Begin(board, true, error));
    EXPECT_FALSE(board.serial);
    EXPECT_NE(error.find("production store: "), std::string::npos) << error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(store->Begin(board, true, error)) << error;
    EXPECT_EQ(*board.serial, before);

    // The server goes away while a board is under way: its result is kept
    // beside the log and recorded when a run reaches the store again; a
    // line of another store stays for that one.
    const std::string log = testenv::MakeTempDir("journal") + "/prod.csv";
    const std::string journal = JournalFileBesideLog(log);
    testenv::WriteFile(journal, "/elsewhere/prod.db\t1\t\t\tPASS\t0\t\t1.000\n");
    store = OpenStoreFor(server.Connection(), log, "", error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Begin(board, true, error)) << error;
    ASSERT_TRUE(server.Stop(error)) << error;
    board.result = "PASS";
    board.reason = "a\ttab\nand a line";
    board.seconds = 2.25;
    EXPECT_FALSE(store->Finish(board, error));
    EXPECT_NE(error.find("; the result is kept in " + journal + " until the store is reached again"),
              std::string::npos)
        << error;
    ASSERT_TRUE(server.Start(error)) << error;
    store = OpenStoreFor(server.Connection(), log, "", error);
    ASSERT_TRUE(store) << error;
    RecordFilter filter;
    filter.serial = board.serial;
    std::vector<StoredBoard> found;
    ASSERT_TRUE(store->Query(filter, found, error)) << error;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].result, "PASS");
    EXPECT_EQ(found[0].reason, "a\ttab\nand a line");
    EXPECT_DOUBLE_EQ(found[0].seconds, 2.25);
    EXPECT_EQ(testenv::ReadFile(journal), "/elsewhere/prod.db\t1\t\t\tPASS\t0\t\t1.000\n");

    EXPECT_FALSE(OpenPostgresStore("postgresql:///postgres?host=/nonexistent&user=vornix", error));
    EXPECT_NE(error.find("/nonexistent"), std::string::npos) << error;
}

// The serial number file of an older station is taken over once: its
// number goes on, and it is not read again.
TEST(ProductionStore, SqliteTakesOverTheOldSerialNumberFileOnce)
{
    const std::string dir = testenv::MakeTempDir("store");
    const std::string old = dir + "/prod.next-serial";
    testenv::WriteFile(old, "42\n");
    std::string error;
    {
        std::unique_ptr<ProductionStore> store = OpenSqliteStore(dir + "/prod.db", old, error);
        ASSERT_TRUE(store) << error;
        SerialPlan plan;
        plan.start = 7; // the old file's number wins, as it did
        ASSERT_TRUE(store->Plan(plan, error)) << error;
        StoredBoard board = Board("usb:SIM1", "");
        ASSERT_TRUE(store->Begin(board, true, error)) << error;
        EXPECT_EQ(*board.serial, 42u);
    }
    EXPECT_FALSE(std::ifstream(old).good());
    EXPECT_EQ(testenv::ReadFile(old + ".taken"), "42\n");
    // A file put back (by an older program) never takes the store back.
    testenv::WriteFile(old, "40\n");
    std::unique_ptr<ProductionStore> store = OpenSqliteStore(dir + "/prod.db", old, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Plan(SerialPlan(), error)) << error;
    uint64_t next = 0;
    ASSERT_TRUE(store->Next(next, error));
    EXPECT_EQ(next, 43u);

    // A damaged file is refused, not taken for a number.
    for (const char* damaged : {"", "x12\n", "-3\n", "99999999999\n"})
    {
        SCOPED_TRACE(damaged);
        testenv::WriteFile(old, damaged);
        EXPECT_FALSE(store->Plan(SerialPlan(), error));
        EXPECT_EQ(error, old + ": not a serial number file (one decimal number expected)");
    }
}

TEST(ProductionStore, SinceTextsAndExports)
{
    const struct
    {
        const char* text;
        const char* since; // nullptr: refused
    } cases[] = {{"2027-01-05", "2027-01-05"},
                 {"2027-01-05 10:00", "2027-01-05T10:00"},
                 {"2027-01-05T10:00:30", "2027-01-05T10:00:30"},
                 {"2027-1-5", nullptr},
                 {"2027-01-05 10", nullptr},
                 {"yesterday", nullptr}};
    for (const auto& c : cases)
    {
        std::string since;
        EXPECT_EQ(ParseSince(c.text, since), c.since != nullptr) << c.text;
        if (c.since)
        {
            EXPECT_EQ(since, c.since);
        }
    }
    StoredBoard board = Board("usb:SIM1", "lot \"7\", rev B");
    board.serial = 12;
    board.result = "PASS";
    const std::string csv = RecordsCsv({board});
    EXPECT_NE(csv.find(",\"lot \"\"7\"\", rev B\",ATmega328P,,12,,PASS,no,,"), std::string::npos) << csv;
    const std::string json = RecordsJson({board});
    EXPECT_NE(json.find("\"lot\":\"lot \\\"7\\\", rev B\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"serial\":12,"), std::string::npos) << json;
    EXPECT_EQ(RecordsJson({}), "[]\n");
    EXPECT_EQ(StoreFileBesideLog("/a.b/prod.csv"), "/a.b/prod.db");
    EXPECT_EQ(StoreFileBesideLog("/a.b/prod"), "/a.b/prod.db");
}

// A pipe where the journal beside the log belongs is refused when the store
// is opened, not waited on (no writer would ever come).
TEST(ProductionStore, APipeForTheJournalIsRefusedAtOnce)
{
    const std::string log = testenv::MakeTempDir("journal-pipe") + "/prod.csv";
    ASSERT_EQ(mkfifo(JournalFileBesideLog(log).c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(OpenStoreFor("", log, "", error));
    EXPECT_EQ(error, JournalFileBesideLog(log) + ": not a regular file");
}
