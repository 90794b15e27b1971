#include "monitor/status_views.h"

#include <cctype>

#include "core/byte_reader.h"
#include "core/text_format.h"
#include "monitor/status_record.h"

namespace {

int16_t signed16(const ByteView& payload, uint32_t offset) {
    return static_cast<int16_t>(statusWord16(payload, offset));
}

// The event and grid views scale with the single-precision factors, as the
// scripts that read them have always seen.
float scaled(uint32_t raw, float factor) {
    return static_cast<float>(raw) * factor;
}
float scaled(int32_t raw, float factor) {
    return static_cast<float>(raw) * factor;
}

}  // namespace

std::string statusSummaryText(const InverterReply& reply) {
    std::string out;
    const ByteView& p = reply.payload;
    // Every 16-bit field is taken as signed here.
    appendText(
        out,
        "STAT: Turb %d; %6d WHr :: %d rpm - %.2f tsr, %03d W (%d Wr), Line %.1f/%.1f, Temp %.1f "
        "C\n",
        static_cast<int>(reply.address), static_cast<int32_t>(statusWord32(p, kOffsetWhr)),
        signed16(p, kOffsetRpm), signed16(p, kOffsetTsr) * 0.01, signed16(p, kOffsetPowerOut),
        signed16(p, kOffsetPowerRequest), signed16(p, kOffsetVoltsLine1) * 0.1,
        signed16(p, kOffsetVoltsLine2) * 0.1, signed16(p, kOffsetTempAmbient) * 0.1);
    return out;
}

// The event bits are read at the record's own event-bits base (66 from op
// version 300 on, 64 before), so every op version shows its real state words.
std::string statusEventsText(const InverterReply& reply) {
    std::string out;
    const ByteView& p = reply.payload;
    const uint32_t base = eventBitsBase(statusWord16(p, kStatusOpVersionOffset));
    const uint16_t system = statusWord16(p, base + kEventBitsSystem);
    appendText(out, "STAT: Turb %d; v%.2f %s [%04x/%04x], %d rpm; Event ct %d, last %d, %d t.\n",
               static_cast<int>(reply.address),
               scaled(uint32_t{statusWord16(p, kStatusVersionOffset)}, 0.01f), stateName(system),
               system, statusWord16(p, base + kEventBitsTurbine), statusWord16(p, kOffsetRpm),
               statusWord16(p, kOffsetEventCount), statusWord16(p, kOffsetEventLast),
               statusWord16(p, base + kEventBitsTimer));
    appendText(out, "\tgrid L1 %.1f, L2 %.1f, %.2f Hz [%04x];\n",
               scaled(uint32_t{statusWord16(p, kOffsetVoltsLine1)}, 0.1f),
               scaled(uint32_t{statusWord16(p, kOffsetVoltsLine2)}, 0.1f),
               scaled(uint32_t{statusWord16(p, kOffsetFreqLine)}, 0.01f),
               statusWord16(p, base + kEventBitsGrid));
    return out;
}

std::string statusGridText(const InverterReply& reply) {
    std::string out;
    const ByteView& p = reply.payload;
    appendText(out, " ALT: %.1f in, %.1f dc; LINE: %.1f / %.1f : %.2f Hz; INV: %.2f Hz\n",
               scaled(int32_t{signed16(p, kOffsetVoltsIn)}, 0.1f),
               scaled(int32_t{signed16(p, kOffsetVoltsDc)}, 0.1f),
               scaled(int32_t{signed16(p, kOffsetVoltsLine1)}, 0.1f),
               scaled(int32_t{signed16(p, kOffsetVoltsLine2)}, 0.1f),
               scaled(uint32_t{statusWord16(p, kOffsetFreqLine)}, 0.01f),
               scaled(uint32_t{statusWord16(p, kOffsetFreqInverter)}, 0.01f));
    const uint32_t base = eventBitsBase(statusWord16(p, kStatusOpVersionOffset));
    const uint16_t grid = statusWord16(p, base + kEventBitsGrid);
    if (grid == 0) return out;
    out += "GBITS: ";
    for (const GridBitName& bit : kGridBitNames) {
        if (grid & bit.bit) appendText(out, "%s, ", bit.name);
    }
    out += "\n";
    return out;
}

// One line per field from "time" on, in record order; the list simply ends
// where the payload ends.
std::string statusFieldTableText(const InverterReply& reply) {
    std::string out;
    const ByteView& p = reply.payload;
    const uint16_t opVersion = statusWord16(p, kStatusOpVersionOffset);
    appendText(out, "Turbine #\t%d : ( v %.2f, op %.2f ) \n\n", static_cast<int>(reply.address),
               statusWord16(p, kStatusVersionOffset) * 0.01, opVersion * 0.01);
    out += "Off: Description   Value   Hex\n";
    ByteReader reader(p);
    reader.seek(kStatusFirstFieldOffset);
    for (const StatusField& field : kStatusFields) {
        if ((field.kind & kFieldOp300Only) && opVersion < kOpVersionWithEventValue) continue;
        const uint32_t width = statusFieldWidth(field.kind);
        if (reader.remaining() < width) break;
        const uint32_t offset = reader.position();
        const uint32_t raw = width == 4 ? reader.readWord32() : reader.readWord16();
        // 32-bit fields are signed in this view, 16-bit fields unsigned.
        double value = width == 4 ? static_cast<double>(static_cast<int32_t>(raw)) : raw;
        if (field.tableScale != 0) value *= field.tableScale;
        appendText(out, "%2d: %11s %8g  0x%04x\n", static_cast<int>(offset), field.tableName, value,
                   raw);
    }
    return out;
}

std::string statusShortLineText(const InverterReply& reply) {
    std::string out;
    appendText(out, "+ok STAT ( %06d ) : ... [%d] \n", static_cast<int>(reply.address),
               static_cast<int>(reply.payload.length));
    return out;
}

// A lone last byte of an odd-length payload is shown as its own value.
std::string statusValuesText(const InverterReply& reply) {
    std::string out;
    const ByteView& p = reply.payload;
    uint32_t i = 0;
    for (; i + 1 < p.length; i += 2) appendText(out, " %d, ", p[i] | (p[i + 1] << 8));
    if (i < p.length) appendText(out, " %d, ", p[i]);
    out += "\n";
    return out;
}

std::string statusDumpText(const InverterReply& reply) {
    std::string out;
    const ByteView& p = reply.payload;
    for (uint32_t i = 0; i < p.length; ++i) {
        appendText(out, " %02x", p[i]);
        if ((i + 1) % 16 == 0) out += "\n";
    }
    out += "\n";
    return out;
}

// "+OK," address (3 bytes, low first) "," payload bytes, all as two hex digits.
std::string statusOkLineText(const InverterReply& reply) {
    std::string out;
    appendText(out, "+OK,%02x%02x%02x,", reply.address & 0xFF, (reply.address >> 8) & 0xFF,
               (reply.address >> 16) & 0xFF);
    for (uint8_t b : reply.payload) appendText(out, "%02x", b);
    out += "\n";
    return out;
}

namespace {

struct StatusView {
    char letter;
    std::string (*text)(const InverterReply&);
};

const StatusView kStatusViews[] = {
    {'a', statusFieldTableText}, {'e', statusEventsText},    {'g', statusGridText},
    {'m', statusOkLineText},     {'t', statusShortLineText}, {'v', statusValuesText},
    {'x', statusDumpText},
};

}  // namespace

std::string statusViewText(char letter, const InverterReply& reply) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const StatusView& view : kStatusViews) {
        if (view.letter == lower) return view.text(reply);
    }
    return statusSummaryText(reply);
}

std::vector<uint32_t> statusViewLetters() {
    std::vector<uint32_t> letters;
    for (const StatusView& view : kStatusViews)
        letters.push_back(static_cast<uint8_t>(view.letter));
    return letters;
}
