#include "monitor/deci_line.h"

#include "core/byte_reader.h"
#include "monitor/status_record.h"

namespace {

void appendValue(ByteBuffer& out, const StatusField& field, uint32_t raw) {
    int32_t value = static_cast<int32_t>(raw);
    if ((field.kind & kFieldSigned) && raw >= 0x8000) value = static_cast<int32_t>(raw) - 0x10000;
    if (field.kind & kFieldScaled) {
        double scaled = value;
        if (field.kind & kFieldTenths) scaled *= 0.1;
        if (field.kind & kFieldHundredths) scaled *= 0.01;
        if (field.kind & kFieldFahrenheit) scaled = scaled * 1.8 + 32;
        out.appendFormat(field.format, scaled);
    } else if (field.kind & kField32Bit) {
        out.appendFormat(field.format, static_cast<unsigned long>(raw));
    } else {
        out.appendFormat(field.format, value);
    }
}

}  // namespace

void formatDeciLine(ByteBuffer& out, const InverterReply& reply, int32_t level, bool names) {
    const ByteView& p = reply.payload;
    const uint16_t opVersion = statusWord16(p, kStatusOpVersionOffset);
    out.clear();
    out.appendFormat("+STAT turb=%d,vers=%.2f ", static_cast<int>(reply.address),
                     statusWord16(p, kStatusVersionOffset) * 0.01);
    // level mod 32 taken as a non-negative count, so a negative level cannot
    // make an undefined shift.
    const uint32_t levelMask = 1u << (static_cast<uint32_t>(level) & 31);
    ByteReader reader(p);
    reader.seek(kStatusFirstFieldOffset);
    for (const StatusField& field : kStatusFields) {
        if ((field.kind & kFieldOp300Only) && opVersion < kOpVersionWithEventValue) continue;
        const uint32_t width = statusFieldWidth(field.kind);
        if (reader.remaining() < width) break;
        const uint32_t raw = width == 4 ? reader.readWord32() : reader.readWord16();
        if (!(levelMask & (field.levels | kLevelAll))) continue;
        if (names) out.appendFormat("%s=", field.name);
        appendValue(out, field, raw);
        out.appendString(",");
    }
    out.terminate();
}

std::string deciLineText(const InverterReply& reply, int32_t level, bool names) {
    ByteBuffer line;
    formatDeciLine(line, reply, level, names);
    return std::string("DECI: ") + line.text() + "\n";
}
