#include "monitor/inverter_control_handler.h"

#include <gtest/gtest.h>

#include <optional>

#include "cli/command_args.h"
#include "monitor/status_handler.h"
#include "protocol/inverter_request.h"
#include "support/test_session.h"

// The paths of the control command that decide locally, without a request.
// Everything that talks to an inverter is covered end to end against the
// simulated site.

namespace {

struct Outcome {
    bool taken = false;
    CommandOutcome outcome = CommandOutcome::Done;
    std::string out;
    std::string err;
};

Outcome runCommand(CommandHandler& handler, const char* word, const char* rest,
                   CommandContext& context) {
    LineArgs args;
    args.set(rest);
    Outcome o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::optional<CommandOutcome> outcome = handler.execute(word, args, context);
    o.taken = outcome.has_value();
    if (outcome) o.outcome = *outcome;
    std::fflush(stdout);
    std::fflush(stderr);
    o.err = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

class InverterControlHandlerTest : public testing::Test {
  protected:
    Outcome control(const char* word, const char* rest) {
        return runCommand(inverterControlHandler, word, rest, run.context);
    }

    TestRun run;
};

}  // namespace

TEST_F(InverterControlHandlerTest, TakesItsWordsByTheirFirstFourLetters) {
    const struct {
        const char* word;
        bool taken;
    } cases[] = {
        {"inv", true},   {"turb", true},    {"turbine", true}, {"secu", true},   {"security", true},
        {"key", true},   {"ena", true},     {"enab", true},    {"enable", true}, {"en", false},
        {"keys", false}, {"invert", false}, {"Inv", false},    {"stat", false},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inverterControlHandler.match(c.word), c.taken) << c.word;
        LineArgs none;
        none.set("");
        if (!c.taken) {
            EXPECT_FALSE(inverterControlHandler.execute(c.word, none, run.context)) << c.word;
        }
    }
}

TEST_F(InverterControlHandlerTest, TurbineSetsTheTargetSilently) {
    const Outcome set = control("turbine", "5");
    EXPECT_TRUE(set.taken);
    EXPECT_EQ(run.target().turbine, 5u);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, "");

    const Outcome missing = control("turb", "");
    EXPECT_TRUE(missing.taken);
    EXPECT_EQ(missing.err,
              "-FAIL: no turbine\nturbinectl: turb needs a turbine number (0 to 16777215); the "
              "target stays 5\n");
    EXPECT_EQ(run.target().turbine, 5u);

    // Beyond the 24 bits of an inverter address, or below 0, a number would
    // reach another turbine: it is refused and the target stays.
    const struct {
        const char* number;
        const char* shown;
    } refusals[] = {{"16777317", "16777317"}, {"0x1000000", "16777216"}, {"-1", "-1"}};
    for (const auto& r : refusals) {
        const Outcome refused = control("turb", r.number);
        EXPECT_EQ(refused.out, "") << r.number;
        EXPECT_EQ(refused.err, std::string("turbinectl: turbine ") + r.shown +
                                   " refused: turbine numbers go from 0 to 16777215; the target "
                                   "stays 5\n");
        EXPECT_EQ(run.target().turbine, 5u) << r.number;
    }
    EXPECT_EQ(control("turb", "16777215").err, "");
    EXPECT_EQ(run.target().turbine, 16777215u);
}

TEST_F(InverterControlHandlerTest, SecurityZeroForgetsTheStateWithoutARequest) {
    for (const char* rest : {"", "0"}) {
        run.session.security = SecurityState{3, 0x1111, 0x2222};
        const Outcome o = control("secu", rest);
        EXPECT_EQ(o.out, " - security off\n") << rest;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(run.session.security.level, 0);
        EXPECT_EQ(run.session.security.challengeA, 0);
        EXPECT_EQ(run.session.security.challengeB, 0);
    }
}

// Requests that need a number, or a sensible range, send nothing without one
// and are not understood; an empty event range reads nothing and is done.
TEST_F(InverterControlHandlerTest, LocalRefusalsSendNothing) {
    const struct {
        const char* word;
        const char* rest;
        const char* err;
    } cases[] = {
        {"key", "",
         "-FAIL: no param\nturbinectl: key needs 'reset' (the site key reset is all it does); "
         "nothing sent\n"},
        {"key", "x",
         "-FAIL: ?huh\nturbinectl: key does not take 'x': 'reset' (or any word beginning with "
         "r) resets the site key; nothing sent\n"},
        {"inv", "event",
         "-FAIL: no event count value or range given\nturbinectl: inv event needs an event "
         "number or a range, such as 'inv event 3' or 'inv event 3,5'; nothing sent\n"},
        {"inv", "event 0,4",
         "-FAIL: no event count value or range given\nturbinectl: inv event needs an event "
         "number or a range, such as 'inv event 3' or 'inv event 3,5'; nothing sent\n"},
        {"inv", "event 5,3", ""},
        {"inv", "erange 6",
         "-FAIL: total number of events should not exceed 5\nturbinectl: inv erange 6 refused: "
         "an event list holds 0 to 5 events; nothing sent\n"},
        {"inv", "emac 6,2",
         "-FAIL: total number of events should not exceed 5\nturbinectl: inv em 6 refused: an "
         "event list holds 0 to 5 events; nothing sent\n"},
        {"inv", "erng -1",
         "-FAIL: no event count given\nturbinectl: inv erange -1 refused: an event list holds 0 "
         "to 5 events; nothing sent\n"},
        {"inv", "em -3",
         "-FAIL: no event count given\nturbinectl: inv em -3 refused: an event list holds 0 to 5 "
         "events; nothing sent\n"},
        {"inv", "", "turbinectl: inv needs a sub-command (try 'help inv')\n"},
        {"inv", "frobnicate", "turbinectl: unknown command 'inv frobnicate' (try 'help inv')\n"},
        {"inv", "stall", "turbinectl: inv stall needs 0 or 1\n"},
        {"inv", "sdt", "turbinectl: inv sdt needs the time in seconds\n"},
        {"inv", "power", "turbinectl: inv power needs a value\n"},
        {"inv", "tsr x", "turbinectl: inv power needs a value\n"},
        {"inv", "rpm", "turbinectl: inv rpm needs a value\n"},
        {"inv", "ics", "turbinectl: inv ics needs the first index\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = control(c.word, c.rest);
        EXPECT_TRUE(o.taken);
        EXPECT_EQ(o.out, "") << c.word << " " << c.rest;
        EXPECT_EQ(o.err, c.err) << c.word << " " << c.rest;
        EXPECT_EQ(o.outcome, c.err[0] ? CommandOutcome::NotUnderstood : CommandOutcome::Done)
            << c.word << " " << c.rest;
    }
}

TEST_F(InverterControlHandlerTest, HelpText) {
    EXPECT_EQ(control("inv", "help").out,
              "& inv <cmd>\n  event <i,j>, erange <n,off>, erng, \n  ics <n>, time, mtime, dt, \n"
              "  power <v>, pow, rpm <v>, tsr <v.vv>\n");
}

TEST(StatusHandler, TakesItsWordsByTheirFirstFourLetters) {
    const struct {
        const char* word;
        bool taken;
    } cases[] = {
        {"stat", true}, {"status", true}, {"msta", true},  {"dsta", true}, {"dstat", true},
        {"sta", false}, {"STAT", false},  {"Stat", false}, {"inv", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusHandler.match(c.word), c.taken) << c.word;
    }
    LineArgs none;
    none.set("");
    TestRun run;
    EXPECT_FALSE(statusHandler.execute("inv", none, run.context));
}
