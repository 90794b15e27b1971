#pragma once
#include <cstdint>

#include "core/byte_view.h"

// A view with a read cursor, for taking a received record apart field by field.
// The cursor never leaves [data, end]; reads at the end return 0 and do not move.
class ByteReader : public ByteView {
  public:
    explicit ByteReader(const ByteView& view)
        : ByteView(view), cursor(view.data), end(view.data + view.length) {}
    ByteReader(const ByteReader& other) : ByteView(other), cursor(other.cursor), end(other.end) {}
    ByteReader& operator=(const ByteReader&) = default;

    uint8_t readByte();
    // Little-endian helpers for the inverter records; missing bytes read as 0.
    uint16_t readWord16();
    uint32_t readWord32();
    void skip(uint32_t n);
    void seek(int32_t offset);
    void clamp();
    // The n bytes at the cursor; callers check remaining() first.  n is
    // limited to what is left so a careless caller never gets a view past end.
    ByteView take(uint32_t n) const;
    ByteView rest() const { return ByteView(cursor, remaining()); }
    bool atEnd() const { return cursor == end; }
    uint32_t remaining() const { return static_cast<uint32_t>(end - cursor); }
    uint32_t position() const { return static_cast<uint32_t>(cursor - data); }

    const uint8_t* cursor;
    const uint8_t* end;
};
