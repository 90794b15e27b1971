// The built turbinectl on turbinectl-sim's pseudo-terminal, reached through a
// link as the tool is given /dev/serial/by-id names, when the simulator ends
// in the middle of a run: the tool's reads see the hang-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"

namespace {

size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(AdapterGone, WatchEndsWithTheReasonInsteadOfARowOfNoAnswerPerTurbine) {
    const std::string csv = writeTempFile("gone.csv", "");
    ASSERT_EQ(unlink(csv.c_str()), 0);
    const std::string path = csv + "-adapter";
    auto sim = std::make_unique<SimServer>(std::vector<std::string>{"turbines=2"});
    ASSERT_TRUE(sim->ok());
    ASSERT_EQ(symlink(sim->devicePath().c_str(), path.c_str()), 0);

    RunResult run;
    std::thread watch([&] {
        run =
            runTurbinectl({"-D", path, "-r2", "-d300", "watch", "-n", "0.05", "all", "--csv", csv});
    });
    // Two rounds in the log (the header and four rows), then the adapter goes.
    for (int i = 0; i < 3000 && lineCount(fileText(csv)) < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(lineCount(fileText(csv)), 5u);
    sim.reset();
    watch.join();

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find("no answer"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("no answer"), std::string::npos) << run.out;
    const std::vector<std::string> said = outputLines(run.err);
    ASSERT_EQ(said.size(), 2u) << run.err;
    EXPECT_TRUE(std::regex_match(
        said[0],
        std::regex("turbinectl: watch ended after ([0-9]+) polls: \\1 answers, 0 failures")))
        << said[0];
    EXPECT_EQ(said[1], "turbinectl: the adapter " + path + " is gone");
    // Every row the table shows is an answered poll, as in the log.
    const std::vector<std::string> rows = outputLines(run.out);
    EXPECT_EQ(rows.size(), lineCount(fileText(csv)));
}

TEST(AdapterGone, NoCommandRunsAfterTheLossAndTheReasonIsSaidOnce) {
    const std::string csv = writeTempFile("script.csv", "");
    ASSERT_EQ(unlink(csv.c_str()), 0);
    const std::string path = csv + "-adapter";
    auto sim = std::make_unique<SimServer>(std::vector<std::string>{"turbines=1"});
    ASSERT_TRUE(sim->ok());
    ASSERT_EQ(symlink(sim->devicePath().c_str(), path.c_str()), 0);

    // The one-round watch tells the test through its log that the script is
    // under way; `read` then listens on the line until the adapter goes.
    const std::string script =
        writeTempFile("after-loss.txt", "watch --count 1 --csv " + csv +
                                            " all\nset timeout 30000\nread\nstat\nzb ls\nstat\n");
    RunResult run;
    std::thread commands([&] {
        run = runTurbinectl({"-D", path, "-r2", "-d300", "file", script});
    });
    for (int i = 0; i < 3000 && lineCount(fileText(csv)) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(lineCount(fileText(csv)), 2u);
    sim.reset();
    commands.join();

    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> said = outputLines(run.err);
    ASSERT_EQ(said.size(), 2u) << run.err;
    EXPECT_EQ(said[0], "turbinectl: watch ended after 1 polls: 1 answers, 0 failures");
    EXPECT_EQ(said[1], "turbinectl: the adapter " + path + " is gone");
    // The watch's table and the timeout's line; no stat, no zb ls.
    EXPECT_EQ(run.out.find("+ found"), std::string::npos) << run.out;
    EXPECT_EQ(outputLines(run.out).back(), "+ timeout to 30000") << run.out;
}

}  // namespace
