#pragma once

#include "core/byte_buffer.h"
#include "link/frame_tap.h"
#include "link/protocol_layer.h"

// Cuts the received byte stream into radio API frames (7E, length, data,
// checksum), verifies each and hands its frame data up.  A header whose
// length no frame of the module has is dropped, and the hunt for a start
// delimiter goes on from its second byte.
class ApiFrameAssembler : public ByteBuffer, public LayerBase {
  public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    // Shown every whole frame, good or not, before it is handed up; null when
    // nothing records the run.
    FrameTap* tap = nullptr;

  private:
    void resynchronise();
};
