// -v and -vv are for the person at the terminal: every trace goes to standard
// error, so standard output stays the data a pipe or a backup file expects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

TEST(TraceStream, VerboseJsonOutputIsJsonLinesOnly) {
    for (const char* verbose : {"-v", "-vv"}) {
        const RunResult r = runTurbinectl({verbose, "--json", "-D", "sim", "stat"});
        EXPECT_EQ(r.status, 0) << verbose << "\n" << r.err;
        const std::vector<std::string> lines = outputLines(r.out);
        ASSERT_FALSE(lines.empty()) << verbose;
        for (const std::string& line : lines) {
            EXPECT_TRUE(nlohmann::json::accept(line)) << verbose << ": " << line;
        }
        EXPECT_FALSE(r.err.empty()) << verbose;  // the traces are there, on standard error
    }
}

// A backup made with -v holds exactly what one made without it holds.
TEST(TraceStream, AVerboseBackupHoldsOnlyTheTableLines) {
    const RunResult quiet = runTurbinectl({"-D", "sim", "sp", "print", "all"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    ASSERT_FALSE(quiet.out.empty());
    for (const char* verbose : {"-v", "-vv"}) {
        const RunResult traced = runTurbinectl({verbose, "-D", "sim", "sp", "print", "all"});
        EXPECT_EQ(traced.status, 0) << verbose << "\n" << traced.err;
        EXPECT_EQ(traced.out, quiet.out) << verbose;
    }
}

}  // namespace
