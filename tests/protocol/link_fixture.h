#pragma once
#include <gtest/gtest.h>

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

// The real link, with a scripted radio module at the other end of a virtual
// line: the module answers at once, and time-outs pass in virtual time.  Each test is a run of its
// own: its session (link, sequence numbers from 10, security, nothing learnt of the inverter's
// replies) and a target of turbine 101 with short time-outs that keep failing attempts quick.
class LinkFixture : public ::testing::Test {
  protected:
    void TearDown() override { radio.stop(); }

    // Connects the run's link to the module, which then plays `script`.
    void start(ScriptedRadio::Script script) {
        ASSERT_TRUE(radio.start(session().link, std::move(script)));
    }
    Session& session() { return run.session; }
    Target& target() { return run.target(); }
    CommandContext& context() { return run.context; }

    // The module records every frame inside the write that completes it.
    std::vector<ApiFrame> framesSent() { return radio.frames(); }
    std::vector<SentRequest> requestsSent() { return sentRequests(framesSent()); }

    // Declared before the run, so the run's link closes its port before the
    // module goes.
    ScriptedRadio radio;
    TestRun run{101, 300, 3};
};
