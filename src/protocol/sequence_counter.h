#pragma once
#include <cstdint>

// The run's request sequence numbers: every request takes the next one, and
// its low six bits go out.  A fresh run starts from the calendar time, so two
// runs in a row do not repeat each other's.
class SequenceCounter {
  public:
    explicit SequenceCounter(uint32_t first) : next(first & 0x3F) {}
    // The next sequence number (low six bits), counted as taken.
    uint32_t take() {
        const uint32_t taken = next;
        next = (next + 1) & 0x3F;
        return taken;
    }
    // The next number without taking it.
    uint32_t peek() const { return next; }
    void set(uint32_t value) { next = value & 0x3F; }

  private:
    uint32_t next;
};

// The sequence number a fresh run starts with: the low six bits of the
// calendar time in seconds (TURBINECTL_FIRST_SEQUENCE, 0 to 63, pins it for
// tests of what a particular start does).
uint32_t initialSequenceNumber();
