#pragma once
#include <cstdint>

#include "core/byte_buffer.h"
#include "link/node_listener.h"
#include "link/protocol_layer.h"
#include "link/transmit_window.h"

// Acts on each verified frame by its API identifier: radio data goes up to the
// selected inverter interface, local answers end the wait, transmit statuses
// are counted, node records go to the listener.
class ApiFrameDispatcher : public ByteBuffer, public LayerBase {
  public:
    void receive(const ByteView& frameData) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    // The kept data of the last frame acted on (the ByteBuffer contents).
    ByteView lastFrame() const { return view(); }

    uint32_t txStatusCount = 0;
    uint32_t retryTotal = 0;
    uint32_t deliveryFailures = 0;
    uint32_t lastDeliveryStatus = 0;
    uint32_t discoveryCount = 0;
    uint32_t lastDiscoveryStatus = 0;
    bool awaitingTxStatus = false;
    uint32_t lastApiId = 0;
    NodeListener* listener = nullptr;
    // Judges every whole transmit status by its frame identifier; a status
    // that settles a frame of a streamed request ends the wait.
    TransmitWindow* window = nullptr;
    // The inverter packet interface that every connect selects (interface s);
    // set once by the protocol layer during start-up.
    ProtocolLayer* connectUpper = nullptr;
};
