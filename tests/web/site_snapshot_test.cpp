#include "web/site_snapshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

SiteSnapshot roundNumber(int64_t round) {
    SiteSnapshot snapshot;
    snapshot.round = round;
    snapshot.turbines.push_back(TurbineView{});
    snapshot.turbines.back().node = static_cast<uint32_t>(round);
    return snapshot;
}

TEST(SnapshotBoard, AReaderWaitsForTheNextRoundAndKeepsItsOwnCopy) {
    SnapshotBoard board;
    board.publish(roundNumber(1));
    EXPECT_FALSE(board.waitNewer(1, std::chrono::milliseconds(0)).has_value());
    const SiteSnapshot first = board.current();

    std::thread poller([&] { board.publish(roundNumber(2)); });
    const std::optional<SiteSnapshot> next = board.waitNewer(1, std::chrono::seconds(30));
    poller.join();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->round, 2);
    EXPECT_EQ(next->turbines.at(0).node, 2u);
    // What a reader took before does not change with the board.
    EXPECT_EQ(first.round, 1);
    EXPECT_EQ(first.turbines.at(0).node, 1u);
}

TEST(SnapshotBoard, ClosingWakesAWaiterWithNothing) {
    SnapshotBoard board;
    board.publish(roundNumber(3));
    std::thread closer([&] { board.close(); });
    EXPECT_FALSE(board.waitNewer(3, std::chrono::seconds(30)).has_value());
    closer.join();
    EXPECT_TRUE(board.closed());
    // A round already newer than asked is still handed out.
    EXPECT_EQ(board.waitNewer(2, std::chrono::seconds(0))->round, 3);
}

}  // namespace
