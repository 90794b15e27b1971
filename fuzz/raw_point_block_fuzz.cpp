// libFuzzer entry over a block of raw points as a history file holds it: the
// file is outside input, damaged or written by anything.  A block that reads
// must read the same again after it is written back, and never longer.
//
// Input: one byte for where the block starts (0: 1797249600, 1: the first
// time there is, 2: the last, else -1), then the block's bytes.
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "history/raw_point_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int64_t starts[] = {1797249600, INT64_MIN, INT64_MAX, -1};
    const int64_t start = starts[data[0] < 3 ? data[0] : 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<RawPoint> points;
    if (!decodeRawPoints(bytes, start, points)) return 0;
    mustHold(points.front().time == start);
    for (size_t i = 1; i < points.size(); ++i) mustHold(points[i].time > points[i - 1].time);
    const std::string again = encodeRawPoints(points);
    mustHold(again.size() <= bytes.size());
    std::vector<RawPoint> back;
    mustHold(decodeRawPoints(again, start, back));
    mustHold(back.size() == points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        mustHold(back[i].time == points[i].time);
        mustHold(back[i].value.index() == points[i].value.index());
        // A real compares by its bits: a negative zero is kept as one.
        if (const double* d = std::get_if<double>(&points[i].value))
            mustHold(std::bit_cast<uint64_t>(*d) ==
                     std::bit_cast<uint64_t>(std::get<double>(back[i].value)));
        else
            mustHold(back[i].value == points[i].value);
    }
    return 0;
}
