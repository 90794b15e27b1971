#pragma once
#include <cstdint>

#include "core/byte_buffer.h"
#include "link/radio_address.h"

// A buffer of outgoing radio API frames.  Every build replaces the previous
// contents.
class TxFrame : public ByteBuffer {
  public:
    void startFrame();
    void appendChecksum(const ByteView& frame);
    void buildApiFrame(uint8_t api, uint8_t frameId, const ByteView& payload);
    void buildTransmitFrames(uint8_t api, uint8_t firstFrameId, const RadioAddress& destination,
                             const ByteView& data);
    void appendBigEndian(uint32_t value, int count);
};

uint32_t readBigEndian(const ByteView& bytes, int count);

// Largest radio data carried by one transmit frame.
constexpr uint32_t kMaxFrameData = 72;
