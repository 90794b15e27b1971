#include "core/byte_buffer.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ByteBuffer::ByteBuffer() {
    reserve(1024);
}

ByteBuffer::~ByteBuffer() {
    std::free(data);
}

void ByteBuffer::appendByte(uint8_t value) {
    if (length == capacity) grow(1);
    *writePosition++ = value;
    ++length;
}

uint32_t ByteBuffer::appendBytes(const uint8_t* bytes, uint32_t n) {
    if (n == 0) return length;
    if (n > capacity - length) {
        // The bytes may lie in this buffer's own storage (appending a view of
        // itself); the growth moves that storage, so find them again after it.
        uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
        uintptr_t start = reinterpret_cast<uintptr_t>(data);
        bool own = at >= start && at < start + capacity;
        uint32_t offset = own ? static_cast<uint32_t>(at - start) : 0;
        grow(n - (capacity - length));
        if (own) bytes = data + offset;
    }
    std::memmove(writePosition, bytes, n);
    writePosition += n;
    length += n;
    return length;
}

void ByteBuffer::appendString(const char* text) {
    if (!text) return;
    while (*text && length < capacity) {
        *writePosition++ = static_cast<uint8_t>(*text++);
        ++length;
    }
    if (*text) {
        uint32_t rest = static_cast<uint32_t>(std::strlen(text));
        grow(rest);
        appendBytes(reinterpret_cast<const uint8_t*>(text), rest);
    }
}

void ByteBuffer::appendFormat(const char* format, ...) {
    char local[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n <= 0) return;
    uint32_t count = static_cast<uint32_t>(n) < sizeof local ? static_cast<uint32_t>(n) : 255;
    appendBytes(reinterpret_cast<const uint8_t*>(local), count);
}

void ByteBuffer::setByte(uint32_t index, uint8_t value) {
    if (index < length) data[index] = value;
}

void ByteBuffer::terminate() {
    if (length == capacity) grow(1);
    data[length] = 0;
}

void ByteBuffer::clear() {
    length = 0;
    writePosition = data;
}

// Growth steps of at least 256 bytes (8192 for large appends) keep byte-by-byte
// appending cheap.
void ByteBuffer::grow(uint32_t n) {
    uint32_t newCapacity;
    if (n < 256) {
        newCapacity = capacity + 256;
    } else if (n < 8192) {
        newCapacity = capacity + (n / 256) * 256 + 256;
    } else {
        newCapacity = capacity + (n / 8192) * 8192 + 8192;
    }
    reserve(newCapacity);
}

void ByteBuffer::reserve(uint32_t newCapacity) {
    void* storage = std::realloc(data, newCapacity ? newCapacity : 1);
    if (!storage) std::abort();  // out of memory: nothing sensible is left to do
    data = static_cast<uint8_t*>(storage);
    capacity = newCapacity;
    if (length > capacity) length = capacity;
    writePosition = data + length;
    storageEnd = data + capacity;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int hexByte(char high, char low) {
    int h = hexDigit(high);
    int l = hexDigit(low);
    if (h < 0 || l < 0) return -1;
    return h * 16 + l;
}
