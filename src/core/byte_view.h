#pragma once
#include <cstdint>

#include "core/byte_sequence.h"

// A non-owning window onto bytes held elsewhere.  Copying a view copies the
// pointer and the length, never the bytes.
class ByteView : public ByteSequence {
  public:
    ByteView() = default;
    ByteView(const uint8_t* bytes, uint32_t count) : data(bytes), length(count) {}
    // A text without its terminator; a null text is empty.
    explicit ByteView(const char* text);
    ByteView(const ByteView&) = default;
    ByteView& operator=(const ByteView&) = default;

    bool empty() const { return length == 0; }
    const uint8_t* begin() const { return data; }
    const uint8_t* end() const { return data + length; }
    uint8_t operator[](uint32_t index) const { return data[index]; }

    const uint8_t* data = nullptr;
    uint32_t length = 0;
};
