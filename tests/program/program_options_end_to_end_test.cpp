// The options as a user types them: typos refused before anything is
// connected, values glued or as the next argument, and the watch command's
// own options in getopt's forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t lineCount(const std::string& text) {
    return outputLines(text).size();
}

// -l would print the traffic report had the link been opened: an empty
// standard output shows nothing was connected or sent.
TEST(ProgramOptionsEndToEnd, ATypoIsRefusedByNameBeforeConnecting) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-tx", "stat"}, "turbinectl: -t needs a turbine number, not 'x'; try 'turbinectl -h'\n"},
        {{"--jsno", "stat"}, "turbinectl: unknown option '--jsno'; try 'turbinectl -h'\n"},
        {{"-t", "stat"},
         "turbinectl: -t needs a turbine number, not 'stat'; try 'turbinectl -h'\n"},
        {{"-d500ms", "stat"},
         "turbinectl: -d needs a time-out in milliseconds, not '500ms'; try 'turbinectl -h'\n"},
        {{"-q", "stat"}, "turbinectl: unknown option '-q'; try 'turbinectl -h'\n"},
        {{"stat", "-t"}, ""},  // after the command word: the command's own words
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-l", "-D", "sim:turbines=3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runTurbinectl(args);
        if (c.err.empty()) {
            EXPECT_NE(r.status, 1) << c.args[0];
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST(ProgramOptionsEndToEnd, AValueIsGluedOrTheNextArgument) {
    const RunResult spaced =
        runTurbinectl({"-D", "sim:turbines=3", "-t", "102", "-d", "500", "stat"});
    EXPECT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_EQ(spaced.out.rfind("STAT: Turb 102;", 0), 0u) << spaced.out;
    const RunResult glued = runTurbinectl({"-D", "sim:turbines=3", "-t102", "-d500", "stat"});
    EXPECT_EQ(glued.status, 0) << glued.err;
    EXPECT_EQ(glued.out.rfind("STAT: Turb 102;", 0), 0u) << glued.out;
}

TEST(ProgramOptionsEndToEnd, WatchTakesItsValuesGluedSeparateOrAfterAnEqualsSign) {
    const std::vector<std::vector<std::string>> forms = {
        {"-n0", "--count=2"},
        {"-n", "0", "--count", "2"},
        {"-n0", "--count", "2"},
    };
    for (const auto& form : forms) {
        std::vector<std::string> args = {"-D", "sim:turbines=2", "watch"};
        args.insert(args.end(), form.begin(), form.end());
        args.push_back("all");
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0) << form[0] << " " << form[1] << "\n" << r.err;
        EXPECT_EQ(r.err, "turbinectl: watch ended after 4 polls: 4 answers, 0 failures\n")
            << form[0];
        EXPECT_EQ(lineCount(r.out), 5u) << r.out;  // the column line and four rows
    }
    const RunResult wrong = runTurbinectl({"-D", "sim:turbines=2", "watch", "--count=x", "all"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "turbinectl: watch --count needs a whole number of rounds, at least 1\n");
    const RunResult flag =
        runTurbinectl({"-D", "sim:turbines=2", "watch", "--anemometer=1", "all"});
    EXPECT_EQ(flag.status, 2);
    EXPECT_TRUE(contains(flag.err, "watch does not take '--anemometer=1'")) << flag.err;
}

// /dev/zero never ends its first line; a FIFO nobody writes would hold the
// open for ever (the runner's time-out would end the test as a failure).
TEST(ProgramOptionsEndToEnd, APasswordFileThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = writeTempFile("password-fifo-anchor", "") + ".fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string kind;
    };
    const Case cases[] = {{"/dev/zero", "a character device"}, {fifo, "a FIFO"}};
    for (const Case& c : cases) {
        const RunResult r = runTurbinectl({"-D", "sim", "watch", "--mqtt", "127.0.0.1:1", "--user",
                                           "u", "--password-file", c.path, "--count", "1"},
                                          "", {}, 20000);
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, "turbinectl: the password file " + c.path + " is " + c.kind +
                             ", not a regular file\n")
            << c.path;
    }
    ::unlink(fifo.c_str());
}

}  // namespace
