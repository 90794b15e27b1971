#pragma once

#include "core/byte_view.h"

class LayerBase;

// The one signal that travels down the receive stack: the answer the sender
// waits for has arrived.  It ends the link's wait.
constexpr int ReplyComplete = 1;

// Interface of every layer of the receive stack.  Data climbs the stack through
// receive(); only the reply signal travels down through control().
class ProtocolLayer {
  public:
    virtual ~ProtocolLayer() = default;
    // Data handed up by the layer below; the view is valid only during the call.
    virtual void receive(const ByteView& data) = 0;
    // Forget every partially received item and reset the layers above.
    virtual bool reset() { return true; }
    // Whether a lower layer that drops this layer may destroy it.
    virtual bool isDisposable() { return true; }
    virtual void control(int signal) { (void)signal; }
    virtual void setLower(LayerBase* lower) { (void)lower; }
};

// Common base of the concrete layers, with a replaceable upper layer.  A new
// upper layer chosen by setUpper is installed by switchUpper only between two
// hand-overs, and always starts from a clean state.
class LayerBase : public virtual ProtocolLayer {
  public:
    bool reset() override;
    void setLower(LayerBase* layer) override { lower = layer; }
    void setUpper(ProtocolLayer* layer) { pendingUpper = layer; }
    void switchUpper();
    // Hands data to the upper layer with a switch before and after.
    void passUp(const ByteView& data);

    LayerBase* lower = nullptr;
    ProtocolLayer* upper = nullptr;
    ProtocolLayer* pendingUpper = nullptr;
};

// Bottom end of every signal: remembers that the reply arrived.
class ReplyLatch : public virtual ProtocolLayer {
  public:
    bool reset() override {
        replied = false;
        return true;
    }
    void control(int signal) override {
        if (signal == ReplyComplete) replied = true;
    }

    bool replied = false;
};
