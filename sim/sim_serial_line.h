#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

constexpr int64_t kSimNever = INT64_MAX;

// One direction of the serial line between the workstation and the local
// radio module.  At a baud rate each byte takes 10 bit times (8N1) and the
// line carries one byte at a time, so bytes queued together leave one after
// another; at baud 0 every byte is there as soon as it is queued.
class SimSerialLine {
  public:
    explicit SimSerialLine(int64_t baud = 0) : usPerByte(baud > 0 ? 10000000 / baud : 0) {}

    // Queues bytes that are ready to go at readyUs.
    void send(const std::vector<uint8_t>& bytes, int64_t readyUs);
    void send(const uint8_t* bytes, size_t count, int64_t readyUs);
    // When the next queued byte has arrived at the far end; kSimNever when none.
    int64_t nextArrival() const { return queue.empty() ? kSimNever : queue.front().arrival; }
    // When a reader that is not woken for every byte should look again: at
    // once while bytes that have arrived wait, at the arrival of the last
    // byte of each piece queued by one send() (a frame, or what the
    // workstation wrote at once), and within a longer piece every batchUs (a
    // byte at 115200 baud takes 87 us; waking for each would cost more than
    // it shows); kSimNever when nothing is queued.
    int64_t nextHandOver(int64_t nowUs, int64_t batchUs) const;
    // Takes the next byte that has arrived by nowUs; false when none.
    bool take(int64_t nowUs, uint8_t& byte);
    void clear();
    bool empty() const { return queue.empty(); }
    // Time the line needs for count bytes.
    int64_t wireTime(size_t count) const { return usPerByte * static_cast<int64_t>(count); }

    uint64_t bytesCarried = 0;

  private:
    struct Pending {
        int64_t arrival;
        uint8_t byte;
        bool endsPiece;  // the last byte of its send()
    };
    int64_t usPerByte;
    int64_t busyUntil = 0;
    std::deque<Pending> queue;
};
