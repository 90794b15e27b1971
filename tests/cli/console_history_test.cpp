#include "cli/console_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/program_runner.h"

TEST(ConsoleHistory, LivesUnderTheStateFolder) {
    EXPECT_EQ(consoleHistoryPath("/var/s", "/home/a"), "/var/s/turbinectl/history");
    EXPECT_EQ(consoleHistoryPath(nullptr, "/home/a"), "/home/a/.local/state/turbinectl/history");
    // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
    EXPECT_EQ(consoleHistoryPath("state", "/home/a"), "/home/a/.local/state/turbinectl/history");
    EXPECT_EQ(consoleHistoryPath("", "/home/a"), "/home/a/.local/state/turbinectl/history");
    EXPECT_EQ(consoleHistoryPath(nullptr, nullptr), "");
}

TEST(ConsoleHistory, FoldersAreMadeOwnerOnly) {
    const std::string file = writeTempFile("x", "");
    const std::string base = file.substr(0, file.rfind('/'));
    std::string reason;
    ASSERT_TRUE(makeHistoryFolder(base + "/a/b/turbinectl/history", reason)) << reason;
    struct stat st {};
    ASSERT_EQ(stat((base + "/a/b/turbinectl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_FALSE(makeHistoryFolder(file + "/turbinectl/history", reason));
    EXPECT_NE(reason.find(file), std::string::npos) << reason;
}

TEST(ConsoleHistory, KeysAndBlankLinesAreNotKept) {
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"stat", true},
        {"zb at ID", true},
        {"   ", false},
        {"", false},
        {"zb at KY 0123456789abcdef", false},
        {"zb at ky0123", false},
        {"zbat NK 77", false},
        {"zat KY 1", false},
        {"zb rat KY 1", false},
        {"each zb at KY 1", false},
        {"sp read keys.txt", true},
    };
    for (const auto& c : cases) EXPECT_EQ(keepInHistory(c.line), c.kept) << c.line;
}
