#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/api_frame_dispatcher.h"
#include "link/link.h"
#include "link/tx_frame.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/session.h"
#include "protocol/target.h"
#include "protocol/transaction.h"
#include "scripted_radio.h"
#include "support/test_session.h"

// The real link over a pseudo-terminal, with a scripted radio module on the
// other side.  Each test is a run of its own: its session (link, sequence
// numbers from 10, security, nothing learnt of the inverter's replies) and a
// target of turbine 101 with short time-outs that keep failing attempts quick.
class LinkFixture : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(radio.terminal.ok()); }
    void TearDown() override { radio.stop(); }

    // Connects the run's link to the module, which then plays `script`.
    void start(ScriptedRadio::Script script) {
        ASSERT_TRUE(radio.start(session().link, std::move(script)));
    }
    Session& session() { return run.session; }
    Target& target() { return run.target(); }
    CommandContext& context() { return run.context; }

    // The module records frames on its own thread; give it a moment to catch
    // up with what has certainly been written.
    std::vector<ApiFrame> framesSent() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return radio.frames();
    }
    std::vector<SentRequest> requestsSent() { return sentRequests(framesSent()); }

    // Declared before the run, so the run's link closes its port before the
    // terminal goes.
    ScriptedRadio radio;
    TestRun run{101, 300, 3};
};
