#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/sqlite_database.h"

// The raw points of one series are kept in blocks of up to kPointsPerBlock
// points of ascending time, one row each, so that a month of one field at
// 10 s rounds is about four thousand rows instead of a quarter of a million:
// SQLite's cost is by the row, and one field's export used to spend nearly
// all its time stepping rows.
//
// A block's bytes hold its points one after another, each as
//   the seconds since the point before it, the block's start for the first
//       (unsigned LEB128: 0 for the first, at least 1 after it)
//   one type byte, then the value:
//       0 null       nothing
//       1 integer    zigzag LEB128
//       2 real       8 bytes, IEEE 754, little-endian (finite only)
//       3 text       its length in bytes (LEB128), then the bytes
// Every value keeps its own type, as SQLite keeps a column of no declared
// type: a 5 and a 5.0 read back as they were written.
inline constexpr size_t kPointsPerBlock = 64;

struct RawPoint {
    int64_t time = 0;  // seconds since 1970
    SqlValue value;
};

// Adds a point at `time` to a block whose last point (or, for the first
// point, whose start) is at `previous`; time must not be before previous.
void appendRawPoint(std::string& bytes, int64_t previous, int64_t time, const SqlValue& value);

// The bytes of a block of these points, which ascend by time; its start is
// the first point's time.
std::string encodeRawPoints(std::span<const RawPoint> points);

// The points of a block that starts at `start`, into `points` (cleared
// first); false when the bytes are no whole block: cut short, an unknown type,
// a time that does not ascend or runs past the range of a time, a real that
// is not finite, or no point at all.
bool decodeRawPoints(std::string_view bytes, int64_t start, std::vector<RawPoint>& points);

// "<file> holds a damaged block of power_w of turbine 1 from <time>": a
// device named by a number is a turbine, any other ("anemometer") by name.
std::string damagedBlockReason(const std::string& path, const std::string& device,
                               const std::string& field, int64_t start);
