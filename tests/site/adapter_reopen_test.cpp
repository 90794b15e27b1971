// The reopen of a lost adapter against turbinectl-sim on real
// pseudo-terminals, reached through a link as /dev/serial/by-id names are:
// the simulator ends (its pseudo-terminal goes), the link disappears, and a
// new simulator comes up on another pseudo-terminal that the link then
// names.  The backoff is shortened so the wait takes a fraction of a second.
#include "site/adapter_reopen.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/interrupt.h"
#include "link/connection.h"
#include "protocol/exchange_result.h"
#include "protocol/request_catalogue.h"
#include "support/program_runner.h"
#include "support/pseudo_terminal.h"
#include "support/test_session.h"

namespace {

const ReopenBackoff kQuickBackoff{{20, 40, 80}, {}};

// A path in the test's temporary folder where the test puts the link.
std::string adapterLinkPath(const std::string& name) {
    return writeTempFile(name, "") + "-adapter";
}

TEST(ReopenBackoff, DoublesFromOneSecondToThirtyAndStaysThere) {
    const ReopenBackoff backoff;
    const int64_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (size_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(backoff.pauseBefore(n), expected[n]) << "try " << n;
}

TEST(AdapterReopen, FindsTheSimulatorBackOnAnotherPseudoTerminalBehindTheSameLink) {
    const std::string path = adapterLinkPath("replugged");
    auto first = std::make_unique<SimServer>(std::vector<std::string>{"turbines=1"});
    ASSERT_TRUE(first->ok());
    ASSERT_EQ(symlink(first->devicePath().c_str(), path.c_str()), 0);

    TestRun run(0, 1000, 2);
    ASSERT_TRUE(connectDevice(run.session.link, path.c_str(), 115200));
    EXPECT_EQ(run.session.link.adapterPath, path);
    ASSERT_TRUE(pingInverter(run.session, run.target()).answered());

    const std::string firstTerminal = first->devicePath();
    first.reset();  // the simulator ends; its pseudo-terminal hangs up
    const ExchangeResult lost = pingInverter(run.session, run.target());
    EXPECT_EQ(lost.status, ExchangeStatus::AdapterGone);
    EXPECT_EQ(lost.goneAdapter, path);
    EXPECT_EQ(exchangeFailureReason(lost), "");  // said once, not per request
    // Every later request fails at once, sending nothing.
    const uint32_t sentBefore = run.session.link.dispatcher.txStatusCount;
    const ExchangeResult later = pingInverter(run.session, run.target());
    EXPECT_EQ(later.status, ExchangeStatus::AdapterGone);
    EXPECT_EQ(later.attempts, 0u);
    EXPECT_EQ(run.session.link.dispatcher.txStatusCount, sentBefore);
    ASSERT_EQ(unlink(path.c_str()), 0);

    // The adapter comes back later, elsewhere, under the same name: the
    // freed pseudo-terminal number is taken first, as the old ttyUSB number
    // stays taken while something holds the old device.
    PseudoTerminal takesTheOldNumber;
    ASSERT_TRUE(takesTheOldNumber.ok());
    std::unique_ptr<SimServer> second;
    std::thread replug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        second = std::make_unique<SimServer>(std::vector<std::string>{"turbines=1"});
        if (second->ok()) symlink(second->devicePath().c_str(), path.c_str());
    });
    // A service feeds its watchdog before every pause of the wait.
    int pauses = 0;
    ReopenBackoff backoff = kQuickBackoff;
    backoff.beforeEachPause = [&] { ++pauses; };
    testing::internal::CaptureStderr();
    const bool back = waitForAdapter(run.session, backoff);
    const std::string said = testing::internal::GetCapturedStderr();
    replug.join();
    ASSERT_TRUE(second && second->ok());
    EXPECT_NE(second->devicePath(), firstTerminal);

    EXPECT_TRUE(back);
    EXPECT_GE(pauses, 1);
    EXPECT_EQ(said, "turbinectl: the adapter " + path + " is gone; reopening\n" +
                        "turbinectl: the adapter " + path + " is back\n");
    EXPECT_FALSE(run.session.link.adapterGone());
    EXPECT_EQ(run.session.link.adapterPath, path);
    EXPECT_TRUE(pingInverter(run.session, run.target()).answered());
}

TEST(AdapterReopen, AnInterruptEndsTheWait) {
    const std::string path = adapterLinkPath("interrupted");
    TestRun run;
    {
        SimServer sim({"turbines=1"});
        ASSERT_TRUE(sim.ok());
        ASSERT_EQ(symlink(sim.devicePath().c_str(), path.c_str()), 0);
        ASSERT_TRUE(connectDevice(run.session.link, path.c_str(), 115200));
    }
    // The link now points at a pseudo-terminal that no longer exists.
    EXPECT_EQ(pingInverter(run.session, run.target()).status, ExchangeStatus::AdapterGone);
    setInterruptSignal(SIGTERM);
    testing::internal::CaptureStderr();
    const bool back = waitForAdapter(run.session, ReopenBackoff{{10000}, {}});
    const std::string said = testing::internal::GetCapturedStderr();
    setInterruptSignal(0);
    EXPECT_FALSE(back);
    EXPECT_EQ(said, "turbinectl: the adapter " + path + " is gone; reopening\n");
    EXPECT_TRUE(run.session.link.adapterGone());
    EXPECT_TRUE(run.session.link.adapterLossReported);
}

TEST(AdapterReopen, NothingToDoWhenNoAdapterWasLost) {
    TestRun run;
    EXPECT_TRUE(waitForAdapter(run.session, kQuickBackoff));
}

}  // namespace
