#include "monitor/status_record_values.h"

#include <cstdio>
#include <string>

#include "core/byte_reader.h"
#include "core/utc_time_text.h"
#include "monitor/status_record.h"

namespace {

constexpr uint32_t kLargestDatedClock = 0x7FFFFFFF;

// A version word (x0.01) as the views print it, "4.12" and "3.10" (a number
// would lose the zero of 3.10), or null when the reply does not reach it.
RecordValue versionValue(const ByteView& payload, uint32_t offset) {
    if (payload.length < offset + 2) return nullptr;
    const unsigned raw = statusWord16(payload, offset);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", raw / 100, raw % 100);
    return std::string(text);
}

RecordValue fieldValue(const StatusField& field, uint32_t raw) {
    if (field.kind & kField32Bit) {
        if (field.kind & kFieldClock) {
            if (raw > kLargestDatedClock) return nullptr;
            return isoUtcText(raw);
        }
        return static_cast<int64_t>(raw);
    }
    int64_t value = raw;
    if ((field.kind & kFieldSigned) && raw >= 0x8000) value -= 0x10000;
    // Division rather than a factor of 0.1: the nearest double to the
    // decimal value, so 2405 tenths is written 240.5 and not 240.50000000000003.
    if (field.kind & kFieldTenths) return value / 10.0;
    if (field.kind & kFieldHundredths) return value / 100.0;
    return value;
}

}  // namespace

Record statusRecord(const char* command, const InverterReply& reply) {
    const ByteView& p = reply.payload;
    Record record;
    record.command = command;
    record.turbine = reply.address;
    record.fields.push_back({"version", versionValue(p, kStatusVersionOffset)});
    record.fields.push_back({"op_version", versionValue(p, kStatusOpVersionOffset)});

    const uint16_t opVersion = statusWord16(p, kStatusOpVersionOffset);
    const uint32_t systemOffset = eventBitsBase(opVersion) + kEventBitsSystem;
    RecordValue state = nullptr;
    if (p.length >= systemOffset + 2) state = std::string(stateName(statusWord16(p, systemOffset)));
    record.fields.push_back({"state", state});

    ByteReader reader(p);
    reader.seek(kStatusFirstFieldOffset);
    bool held = p.length >= kStatusFirstFieldOffset;
    for (const StatusField& field : kStatusFields) {
        RecordValue value = nullptr;
        const bool inRecord =
            !(field.kind & kFieldOp300Only) || opVersion >= kOpVersionWithEventValue;
        if (inRecord && held) {
            const uint32_t width = statusFieldWidth(field.kind);
            if (reader.remaining() < width) {
                held = false;  // the reply ends here: every later field is null too
            } else {
                const uint32_t raw = width == 4 ? reader.readWord32() : reader.readWord16();
                value = fieldValue(field, raw);
            }
        }
        record.fields.push_back({field.recordName, std::move(value)});
    }
    return record;
}
