#pragma once
#include <cstdint>

#include "core/byte_view.h"

// Owned bytes that grow on demand and are filled from the end.  A buffer is
// never copied: its contents are handed on as a ByteView, which a later growth
// invalidates.
class ByteBuffer : public ByteSequence {
  public:
    ByteBuffer();
    ~ByteBuffer() override;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    void appendByte(uint8_t value);
    uint32_t appendBytes(const uint8_t* bytes, uint32_t n);
    uint32_t appendBytes(const ByteView& bytes) { return appendBytes(bytes.data, bytes.length); }
    void appendString(const char* text);
    // Formats into a local text of at most 255 characters; a longer result is cut.
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void setByte(uint32_t index, uint8_t value);
    // Writes a 0 after the data, not counted in length, so data reads as a C string.
    void terminate();
    void clear();
    ByteView view() const { return ByteView(data, length); }
    const char* text() const { return reinterpret_cast<const char*>(data); }
    void grow(uint32_t n);
    void reserve(uint32_t newCapacity);

    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint8_t* writePosition = nullptr;
    uint8_t* storageEnd = nullptr;
    uint32_t capacity = 0;
};

// Value of two hexadecimal digits, high first, either case; -1 if either is not one.
int hexByte(char high, char low);
