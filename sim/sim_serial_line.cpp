#include "sim/sim_serial_line.h"

#include <algorithm>

void SimSerialLine::send(const std::vector<uint8_t>& bytes, int64_t readyUs) {
    send(bytes.data(), bytes.size(), readyUs);
}

void SimSerialLine::send(const uint8_t* bytes, size_t count, int64_t readyUs) {
    int64_t t = std::max(readyUs, busyUntil);
    for (size_t i = 0; i < count; ++i) {
        t += usPerByte;
        queue.push_back({t, bytes[i], i + 1 == count});
    }
    busyUntil = t;
    bytesCarried += count;
}

int64_t SimSerialLine::nextHandOver(int64_t nowUs, int64_t batchUs) const {
    if (queue.empty()) return kSimNever;
    const int64_t first = queue.front().arrival;
    if (first <= nowUs) return nowUs;
    // A piece is at most a frame long, so this looks at a few dozen bytes.
    auto end = std::find_if(queue.begin(), queue.end(),
                            [](const Pending& pending) { return pending.endsPiece; });
    const int64_t pieceEnd = end == queue.end() ? queue.back().arrival : end->arrival;
    return std::min(pieceEnd, std::max(first, nowUs + batchUs));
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
