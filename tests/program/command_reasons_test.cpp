// Words refused for a missing or wrong value, end to end: each keeps the text
// it has always printed, adds one "turbinectl: " line naming the value and
// what the word takes, sends nothing, and the run ends with status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

TEST(CommandReasons, RefusedWordsSayWhy) {
    const struct {
        std::vector<std::string> words;
        std::string out;
        std::string err;
    } cases[] = {
        {{"turb"},
         "",
         "-FAIL: no turbine\nturbinectl: turb needs a turbine number (0 to 16777215); the target "
         "stays 0\n"},
        {{"key"},
         "",
         "-FAIL: no param\nturbinectl: key needs 'reset' (the site key reset is all it does); "
         "nothing sent\n"},
        {{"key", "x"},
         "",
         "-FAIL: ?huh\nturbinectl: key does not take 'x': 'reset' (or any word beginning with r) "
         "resets the site key; nothing sent\n"},
        {{"inv", "event"},
         "",
         "-FAIL: no event count value or range given\nturbinectl: inv event needs an event number "
         "or a range, such as 'inv event 3' or 'inv event 3,5'; nothing sent\n"},
        {{"inv", "erange", "6"},
         "",
         "-FAIL: total number of events should not exceed 5\nturbinectl: inv erange 6 refused: an "
         "event list holds 0 to 5 events; nothing sent\n"},
        {{"inv", "erange", "-1"},
         "",
         "-FAIL: no event count given\nturbinectl: inv erange -1 refused: an event list holds 0 to "
         "5 events; nothing sent\n"},
        {{"boot", "prog", "40", "777"},
         "- usage <pages> <crc> <version>\n",
         "turbinectl: boot prog 40 777 refused: the version is missing; it takes <pages> <crc> "
         "<version>, pages and version not 0; nothing sent\n"},
        {{"boot", "preset", "40", "777"},
         "- usage <pages> <crc> <version>\n",
         "turbinectl: boot preset 40 777 refused: the version is missing; it takes <pages> <crc> "
         "<version>, pages and version not 0; nothing sent\n"},
        {{"boot", "prog", "0", "777", "3"},
         "- usage <pages> <crc> <version>\n",
         "turbinectl: boot prog 0 777 3 refused: the page count is 0; it takes <pages> <crc> "
         "<version>, pages and version not 0; nothing sent\n"},
        {{"zb", "at"},
         "- no cmd\n",
         "turbinectl: zb at needs an AT command, such as 'zb at NI'; nothing sent\n"},
        {{"-z", "0013a20040a0e001-2001", "zb", "rat"},
         "- no cmd\n",
         "turbinectl: zb rat needs an AT command, such as 'zb rat NI'; nothing sent\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-D", "sim"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const RunResult r = runTurbinectl(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}
