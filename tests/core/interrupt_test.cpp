#include "core/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Puts the default dispositions back and clears the mark, so no other test
// of this program finds a handler of ours.
class InterruptTest : public testing::Test {
  protected:
    void TearDown() override {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
        setInterruptSignal(0);
    }
};

// A closed pipe raises SIGPIPE at every later write, and a hangup may follow:
// the first signal is the one the run ends by, and the ones after it must
// not end the program before the line is given back (the test would die).
TEST_F(InterruptTest, TheFirstSignalCountsAndRepeatedPipesAndHangupsChangeNothing) {
    struct Case {
        int signal;
        const char* name;
        int status;
    };
    const Case cases[] = {
        {SIGPIPE, "SIGPIPE", 141},
        {SIGHUP, "SIGHUP", 129},
        {SIGINT, "SIGINT", 130},
        {SIGTERM, "SIGTERM", 143},
    };
    for (const Case& c : cases) {
        setInterruptSignal(0);
        installInterruptHandlers();
        std::raise(c.signal);
        EXPECT_EQ(interruptSignal(), c.signal) << c.name;
        EXPECT_STREQ(interruptSignalName(), c.name);
        EXPECT_EQ(interruptExitStatus(), c.status) << c.name;
        std::raise(SIGPIPE);
        std::raise(SIGHUP);
        EXPECT_EQ(interruptSignal(), c.signal) << c.name;
    }
}

// nohup starts a run with SIGHUP ignored: it is meant to outlive its terminal.
TEST_F(InterruptTest, AHangupIgnoredAtStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    installInterruptHandlers();
    std::raise(SIGHUP);
    EXPECT_FALSE(interrupted());
}

}  // namespace
