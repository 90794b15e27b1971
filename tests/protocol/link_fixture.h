#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/settings.h"
#include "link/api_frame_dispatcher.h"
#include "link/link.h"
#include "link/tx_frame.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"
#include "scripted_radio.h"

// The real link over a pseudo-terminal, with a scripted radio module on the
// other side.  Short time-outs keep the failing attempts quick.
class LinkFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        resetSettings();
        securityState = SecurityState{};
        resetFrameCounter();
        // Each test is a fresh run: nothing learnt of the inverter's replies
        // (whether it returns sequence numbers, which sequences went out)
        // carries over from the test before.
        packetDecoder().matcher = ReplyMatcher{};
        timeout = 300;
        retries = 3;
        targetTurbine = 101;
        sequenceNumber = 10;
        ASSERT_TRUE(radio.terminal.ok());
    }
    void TearDown() override {
        radio.stop();
        delete currentLink;
        currentLink = nullptr;
        apiFrameDispatcher().listener = nullptr;
        selectInterface('s');
        targetFrame().destination = RadioAddress{};
        securityState = SecurityState{};
        resetSettings();
    }
    void start(ScriptedRadio::Script script) { ASSERT_TRUE(radio.start(std::move(script))); }
    // The module records frames on its own thread; give it a moment to catch
    // up with what has certainly been written.
    std::vector<ApiFrame> framesSent() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return radio.frames();
    }
    std::vector<SentRequest> requestsSent() { return sentRequests(framesSent()); }

    ScriptedRadio radio;
};
