#include "anemometer/anemometer_reading.h"

#include "core/byte_reader.h"
#include "core/text_format.h"

namespace {

// Time stamps are days and two-second ticks within the day.
uint32_t stampSeconds(uint16_t days, uint16_t ticks) {
    return (static_cast<uint32_t>(ticks) + static_cast<uint32_t>(days) * 43200u) * 2u;
}

// Only whole samples or items are shown: a trailing fragment is left out.
ByteView wholeUnits(const uint8_t* start, uint32_t length, uint32_t unit) {
    return ByteView(start, length - length % unit);
}

bool machineForm(char format) {
    return format == 'm' || format == 'M';
}

std::string shortText(const AnemometerReading& reading) {
    return formatText("- short anemometer block (%u bytes)\n",
                      static_cast<unsigned>(reading.data.length));
}

// Both records share the readable heading; the list that follows differs.
std::string headingText(const AnemometerReading& reading) {
    return formatText("anemo count: sample %d, time %lds\n  [", reading.sampleCount,
                      static_cast<long>(reading.timeSeconds));
}

// The machine form: the record's prefix ("+OK,data=n" or "+OK,data==n", the
// count, "+t", the time, "+v" or "+vw"), then every data byte in hex.
std::string machineLineText(const char* prefix, const char* valuesMark,
                            const AnemometerReading& reading) {
    std::string out = formatText("%s%d+t%ld%s", prefix, reading.sampleCount,
                                 static_cast<long>(reading.timeSeconds), valuesMark);
    for (uint8_t b : reading.data) appendText(out, "%02x", b);
    out += "\n";
    return out;
}

}  // namespace

// Counts block of n bytes, little-endian:
//   0 sample count (2) | 2 samples, 16-bit words (n-6) | n-4 days (2) | n-2 ticks (2)
AnemometerReading decodeCounts(const ByteView& block) {
    AnemometerReading r;
    if (block.length < kAnemometerFixedBytes) {
        r.data = ByteView(block.data, block.length);
        return r;
    }
    ByteReader head(block);
    r.sampleCount = head.readWord16();
    ByteReader tail(block);
    tail.seek(-4);
    uint16_t days = tail.readWord16();
    uint16_t ticks = tail.readWord16();
    r.timeSeconds = stampSeconds(days, ticks);
    r.data = wholeUnits(block.data + 2, block.length - kAnemometerFixedBytes, 2);
    r.complete = true;
    ByteReader samples(r.data);
    while (samples.remaining() >= 2) r.samples.push_back(samples.readWord16());
    return r;
}

// Values block of n bytes, little-endian:
//   0 sample count (2) | 2 days (2) | 4 ticks (2) | 6 items of 4 bytes: value (2), A (1), B (1)
AnemometerReading decodeValues(const ByteView& block) {
    AnemometerReading r;
    if (block.length < kAnemometerFixedBytes) {
        r.data = ByteView(block.data, block.length);
        return r;
    }
    ByteReader reader(block);
    r.sampleCount = reader.readWord16();
    uint16_t days = reader.readWord16();
    uint16_t ticks = reader.readWord16();
    r.timeSeconds = stampSeconds(days, ticks);
    r.data =
        wholeUnits(block.data + kAnemometerFixedBytes, block.length - kAnemometerFixedBytes, 4);
    r.complete = true;
    ByteReader items(r.data);
    while (items.remaining() >= 4) {
        AnemometerItem item;
        item.value = items.readWord16();
        item.a = items.readByte();
        item.b = items.readByte();
        r.items.push_back(item);
    }
    return r;
}

std::string countsText(const AnemometerReading& reading, char format) {
    if (!reading.complete) return shortText(reading);
    if (machineForm(format)) return machineLineText("+OK,data=n", "+v", reading);
    std::string out = headingText(reading);
    for (uint16_t sample : reading.samples) appendText(out, "%5d,", sample);
    out += "]\n";
    return out;
}

std::string valuesText(const AnemometerReading& reading, char format) {
    if (!reading.complete) return shortText(reading);
    if (machineForm(format)) return machineLineText("+OK,data==n", "+vw", reading);
    std::string out = headingText(reading);
    for (const AnemometerItem& item : reading.items)
        appendText(out, "%5d [%02x], %d;", item.value, item.a, item.b);
    out += "]\n";
    return out;
}

namespace {

Record readingRecord(const char* command, uint32_t turbine, const AnemometerReading& reading,
                     const char* listName, RecordEntries list) {
    Record record{command, turbine, {}};
    if (reading.complete) {
        record.fields.push_back({"sample_count", static_cast<int64_t>(reading.sampleCount)});
        record.fields.push_back({"time_s", static_cast<int64_t>(reading.timeSeconds)});
    } else {
        record.fields.push_back({"sample_count", nullptr});
        record.fields.push_back({"time_s", nullptr});
    }
    record.fields.push_back({listName, std::move(list)});
    return record;
}

}  // namespace

Record countsRecord(const char* command, uint32_t turbine, const AnemometerReading& reading) {
    RecordEntries samples;
    for (uint16_t sample : reading.samples)
        samples.push_back({{"count", static_cast<int64_t>(sample)}});
    return readingRecord(command, turbine, reading, "samples", std::move(samples));
}

Record valuesRecord(const char* command, uint32_t turbine, const AnemometerReading& reading) {
    RecordEntries items;
    for (const AnemometerItem& item : reading.items) {
        items.push_back(
            {{"value_raw", int64_t{item.value}}, {"a", int64_t{item.a}}, {"b", int64_t{item.b}}});
    }
    return readingRecord(command, turbine, reading, "items", std::move(items));
}
