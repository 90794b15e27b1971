// A writer killed while it writes a round: the file stays whole, every
// committed round is there, the round in flight is either all there or not
// at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history/sqlite_database.h"
#include "history_fixture.h"

namespace {

constexpr int kCommittedRounds = 5;
// A round large enough to be in flight for a while: many turbines of many
// fields.
HistoryRound largeRound(int64_t time) {
    HistoryRound round{time, {}, {}};
    for (int k = 1; k <= 2000; ++k) {
        HistoryRow row = turbineRow(k, k, 120, "Running");
        for (int f = 0; f < 40; ++f)
            row.values.push_back({"extra_" + std::to_string(f), int64_t{f}});
        round.rows.push_back(std::move(row));
    }
    return round;
}

// The child: five rounds, a byte on the pipe, then large rounds until killed.
[[noreturn]] void writeUntilKilled(const std::string& path, int ready) {
    HistoryWriter::Opening opening = HistoryWriter::open(path);
    if (!opening.writer) _exit(3);
    for (int r = 0; r < kCommittedRounds; ++r)
        if (!opening.writer
                 ->writeRound({kNoon + 10 * r, {turbineRow(1, 100 + r, 120, "Running")}, {}})
                 .empty())
            _exit(4);
    const char byte = 'w';
    if (write(ready, &byte, 1) != 1) _exit(5);
    for (int r = kCommittedRounds;; ++r) opening.writer->writeRound(largeRound(kNoon + 10 * r));
}

}  // namespace

TEST(HistoryCutRound, AKilledWriterLeavesWholeRoundsAndAnIntactFile) {
    const std::string path = freshHistoryFolder("cut") + "/history.sqlite";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        writeUntilKilled(path, pipeFds[1]);
    }
    close(pipeFds[1]);
    char byte = 0;
    ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
    close(pipeFds[0]);
    // The large round is under way now (or, on a slow machine, about to be):
    // where the kill lands does not change what must hold.
    usleep(100 * 1000);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // What a power cut leaves too: the file and its log, no other process.
    SqliteDatabase::Opening opened = SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
    ASSERT_TRUE(opened.database) << opened.reason;
    EXPECT_EQ(opened.database->single("PRAGMA integrity_check"), SqlValue(std::string("ok")));
    opened.database.reset();

    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    const auto power = reader->rawPoints("1", "power_w", INT64_MIN, INT64_MAX);
    ASSERT_TRUE(power);
    ASSERT_GE(power->size(), static_cast<size_t>(kCommittedRounds));
    for (int r = 0; r < kCommittedRounds; ++r) {
        EXPECT_EQ((*power)[r].time, kNoon + 10 * r);
        EXPECT_EQ((*power)[r].value, SqlValue(int64_t{100 + r}));
    }
    // Every large round there is whole: its last turbine's last field too.
    for (size_t r = kCommittedRounds; r < power->size(); ++r) {
        const int64_t time = (*power)[r].time;
        const auto last = reader->rawPoints("2000", "extra_39", time, time);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->size(), 1u) << "round at " << time << " is cut";
    }
    // A writer carries on from there.
    auto writer = openWriter(path);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->writeRound({kNoon + 100000, {turbineRow(1, 1, 120, "Running")}, {}}), "");
}
