#include "history/raw_point_block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/utc_time_text.h"

namespace {

enum Type : uint8_t { kNull = 0, kInteger = 1, kReal = 2, kText = 3 };

void appendUnsigned(std::string& bytes, uint64_t n) {
    while (n >= 0x80) {
        bytes.push_back(static_cast<char>((n & 0x7f) | 0x80));
        n >>= 7;
    }
    bytes.push_back(static_cast<char>(n));
}

uint64_t zigzag(int64_t n) {
    return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
}

int64_t unzigzag(uint64_t n) {
    return static_cast<int64_t>(n >> 1) ^ -static_cast<int64_t>(n & 1);
}

void appendReal(std::string& bytes, double d) {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes.push_back(static_cast<char>(bits & 0xff));
}

// Reads a block's bytes from the front; every read says whether the bytes
// held what it asked for.
class BlockBytes {
  public:
    explicit BlockBytes(std::string_view bytes) : rest(bytes) {}
    bool empty() const { return rest.empty(); }

    bool unsignedNumber(uint64_t& n) {
        n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (rest.empty()) return false;
            const auto byte = static_cast<uint8_t>(rest.front());
            rest.remove_prefix(1);
            // The tenth byte may carry the top bit of 64 only.
            if (shift == 63 && byte > 1) return false;
            n |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }
    bool byte(uint8_t& b) {
        if (rest.empty()) return false;
        b = static_cast<uint8_t>(rest.front());
        rest.remove_prefix(1);
        return true;
    }
    bool real(double& d) {
        if (rest.size() < 8) return false;
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(rest[i]);
        rest.remove_prefix(8);
        d = std::bit_cast<double>(bits);
        return std::isfinite(d);
    }
    bool text(std::string& s) {
        uint64_t length = 0;
        if (!unsignedNumber(length) || length > rest.size()) return false;
        s.assign(rest.data(), length);
        rest.remove_prefix(length);
        return true;
    }

  private:
    std::string_view rest;
};

bool readValue(BlockBytes& bytes, SqlValue& value) {
    uint8_t type = 0;
    if (!bytes.byte(type)) return false;
    switch (type) {
        case kNull:
            value = nullptr;
            return true;
        case kInteger: {
            uint64_t n = 0;
            if (!bytes.unsignedNumber(n)) return false;
            value = unzigzag(n);
            return true;
        }
        case kReal: {
            double d = 0;
            if (!bytes.real(d)) return false;
            value = d;
            return true;
        }
        case kText: {
            std::string s;
            if (!bytes.text(s)) return false;
            value = std::move(s);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void appendRawPoint(std::string& bytes, int64_t previous, int64_t time, const SqlValue& value) {
    appendUnsigned(bytes, static_cast<uint64_t>(time) - static_cast<uint64_t>(previous));
    if (const int64_t* n = std::get_if<int64_t>(&value)) {
        bytes.push_back(kInteger);
        appendUnsigned(bytes, zigzag(*n));
    } else if (const double* d = std::get_if<double>(&value)) {
        bytes.push_back(kReal);
        appendReal(bytes, *d);
    } else if (const std::string* s = std::get_if<std::string>(&value)) {
        bytes.push_back(kText);
        appendUnsigned(bytes, s->size());
        bytes += *s;
    } else {
        bytes.push_back(kNull);
    }
}

std::string encodeRawPoints(std::span<const RawPoint> points) {
    std::string bytes;
    int64_t previous = points.empty() ? 0 : points.front().time;
    for (const RawPoint& point : points) {
        appendRawPoint(bytes, previous, point.time, point.value);
        previous = point.time;
    }
    return bytes;
}

bool decodeRawPoints(std::string_view view, int64_t start, std::vector<RawPoint>& points) {
    points.clear();
    BlockBytes bytes(view);
    int64_t previous = start;
    while (!bytes.empty()) {
        uint64_t gap = 0;
        if (!bytes.unsignedNumber(gap)) return false;
        // The first point is at the start, each later one after the one before.
        if (points.empty() ? gap != 0 : gap == 0) return false;
        // The room up to the last time there is, exact in unsigned arithmetic.
        const uint64_t room = static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(previous);
        if (gap > room) return false;
        RawPoint point;
        point.time = static_cast<int64_t>(static_cast<uint64_t>(previous) + gap);
        if (!readValue(bytes, point.value)) return false;
        previous = point.time;
        points.push_back(std::move(point));
    }
    return !points.empty();
}

std::string damagedBlockReason(const std::string& path, const std::string& device,
                               const std::string& field, int64_t start) {
    const bool turbine = !device.empty() && std::all_of(device.begin(), device.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    std::string time;
    appendIsoUtcText(time, start);
    return path + " holds a damaged block of " + field + " of " + (turbine ? "turbine " : "") +
           device + " from " + time;
}
