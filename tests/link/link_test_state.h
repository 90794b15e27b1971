#pragma once
#include <string>
#include <vector>

#include "link/protocol_layer.h"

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
