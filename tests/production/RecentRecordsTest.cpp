// The production window's list of the last boards of its run.
#include <gtest/gtest.h>

#include "production/RecentRecords.h"

namespace
{
StoredBoard Board(int64_t id, const std::string& station, std::optional<uint32_t> serial, const std::string& result)
{
    StoredBoard board;
    board.id = id;
    board.time = "2027-01-05T10:00:0" + std::to_string(id) + "Z";
    board.station = station;
    board.programmerPort = "usb:SIM" + std::to_string(id % 2 + 1);
    board.serial = serial;
    board.result = result;
    return board;
}
}

TEST(RecentRecords, TheRunsOwnBoardsNewestFirstUpToTheCount)
{
    std::vector<StoredBoard> boards = {
        Board(1, "bench", 10, "PASS"),   // before the run
        Board(2, "bench", 11, "PASS"),   // the run's first
        Board(3, "other", 12, "PASS"),   // another station on the same store
        Board(4, "bench", 13, "FAIL"),
        Board(5, "bench", std::nullopt, "started"),
        Board(6, "bench", 15, "PASS"),
    };
    boards[3].spoilt = true;
    boards[3].reason = "verify failed at 0x0040";
    boards[4].serialText.clear();
    boards[5].serialText = "SN000015";

    const std::vector<RecordRow> rows = RecentRecords(boards, "bench", 1, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].time, "2027-01-05T10:00:06Z");
    EXPECT_EQ(rows[0].serial, "SN000015") << "as written into the board";
    EXPECT_EQ(rows[0].result, "PASS");
    EXPECT_EQ(rows[0].programmer, "usb:SIM1");
    EXPECT_EQ(rows[1].serial, "") << "a board without a number";
    EXPECT_EQ(rows[1].result, "started");
    EXPECT_EQ(rows[2].serial, "13");
    EXPECT_EQ(rows[2].result, "FAIL (number spoilt)");
    EXPECT_EQ(rows[2].reason, "verify failed at 0x0040");

    const std::vector<RecordRow> all = RecentRecords(boards, "bench", 1, 10);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back().serial, "11") << "the board before the run is not the run's";
    EXPECT_TRUE(RecentRecords(boards, "bench", 6, 10).empty());
    EXPECT_TRUE(RecentRecords({}, "bench", 0, 10).empty());
}
