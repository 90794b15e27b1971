#pragma once

#include "core/byte_view.h"

// Sees every radio API frame that crosses the serial line, whole as it was on
// the wire (7E, length, frame data, checksum), at the one place each way
// where it crosses: a run's recording (--record) is one.  The views are valid
// only during the call.
class FrameTap {
  public:
    virtual ~FrameTap() = default;
    // One write to the port: one or more whole frames, in the order they go
    // out (the transmit frames of one inverter packet travel together).
    virtual void framesSent(const ByteView& frames) = 0;
    // One frame the assembler cut from the received bytes; checksumOk false
    // for one it then drops.
    virtual void frameReceived(const ByteView& frame, bool checksumOk) = 0;
};
