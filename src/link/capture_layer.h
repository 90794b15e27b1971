#pragma once

#include "core/byte_buffer.h"
#include "link/protocol_layer.h"

// Sits directly above the port and keeps a copy of every byte received since
// the last flush (frame delimiters and checksums included) for the traces.
class CaptureLayer : public ByteBuffer, public LayerBase {
  public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }
};
