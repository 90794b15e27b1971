#pragma once
#include <string>
#include <vector>

#include "core/settings.h"
#include "link/api_frame_assembler.h"
#include "link/api_frame_dispatcher.h"
#include "link/capture_layer.h"
#include "link/link.h"
#include "link/tx_frame.h"

// A top layer that records what reaches it and can answer with the reply
// signal.  It lives on the test's stack, so it is never disposable.
class RecordingLayer : public LayerBase {
  public:
    void receive(const ByteView& data) override {
        received.emplace_back(data.data, data.data + data.length);
        if (replyOnReceive && lower) lower->control(ReplyComplete);
    }
    bool reset() override {
        ++resets;
        return LayerBase::reset();
    }
    bool isDisposable() override { return false; }

    std::vector<std::vector<uint8_t>> received;
    int resets = 0;
    bool replyOnReceive = false;
};

// Puts the link and every program-lifetime layer back to the state of a fresh
// process, so tests do not see each other's connections or counters.
inline void resetLinkState() {
    delete currentLink;
    currentLink = nullptr;
    resetSettings();
    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    dispatcher.setUpper(nullptr);
    dispatcher.switchUpper();
    dispatcher.reset();
    dispatcher.listener = nullptr;
    dispatcher.txStatusCount = dispatcher.retryTotal = dispatcher.deliveryFailures = 0;
    dispatcher.lastDeliveryStatus = dispatcher.discoveryCount = dispatcher.lastDiscoveryStatus = 0;
    // Unhook the program-lifetime layers from each other as before the first connect.
    ApiFrameAssembler& assembler = apiFrameAssembler();
    assembler.setUpper(nullptr);
    assembler.switchUpper();
    assembler.reset();
    CaptureLayer& capture = captureLayer();
    capture.setUpper(nullptr);
    capture.switchUpper();
    capture.reset();
    capture.lower = nullptr;
    targetFrame().destination = RadioAddress{};
    targetFrame().clear();
}
