#pragma once
#include <cstdint>

// Common polymorphic root of ByteView, ByteReader and ByteBuffer.  Classes that
// extend a buffer (layers, frames, requests) are handled through it; the one
// operation is a hook that none of the byte types themselves use.
class ByteSequence {
  public:
    virtual ~ByteSequence() = default;
    virtual void setOption(uint32_t) {}
};
