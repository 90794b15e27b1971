/*
 * Stamps each byte with its arrival time on sending and releases it once the caller's clock
 * reaches that time.
 */
#include "sim/sim_serial_line.h"

#include <algorithm>

void SimSerialLine::send(const std::vector<uint8_t>& bytes, int64_t readyUs) {
    send(bytes.data(), bytes.size(), readyUs);
}

void SimSerialLine::send(const uint8_t* bytes, size_t count, int64_t readyUs) {
    // At 9600 baud a byte takes 1041 us: two bytes ready at 0 on an idle line arrive at 1041 and
    // 2082.
    int64_t t = std::max(readyUs, busyUntil);
    for (size_t i = 0; i < count; ++i) {
        t += usPerByte;
        queue.push_back({t, bytes[i]});
    }
    busyUntil = t;
    bytesCarried += count;
}

bool SimSerialLine::take(int64_t nowUs, uint8_t& byte) {
    if (queue.empty() || queue.front().arrival > nowUs) return false;
    byte = queue.front().byte;
    queue.pop_front();
    return true;
}

void SimSerialLine::clear() {
    queue.clear();
    // Otherwise new bytes would wait behind the dropped ones.
    busyUntil = 0;
}
