#include "anemometer/anemometer_reading.h"

#include <cstdio>

#include "core/byte_reader.h"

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

void printShort(const AnemometerReading& reading) {
    std::printf("- short anemometer block (%u bytes)\n",
                static_cast<unsigned>(reading.data.length));
}

// Both records share the readable heading; the list that follows differs.
void printHeading(const AnemometerReading& reading) {
    std::printf("anemo count: sample %d, time %lds\n  [", reading.sampleCount,
                static_cast<long>(reading.timeSeconds));
}

// The machine form: the record's prefix with count and time, then every data
// byte in hex.
void printMachineLine(const char* prefix, const AnemometerReading& reading) {
    std::printf(prefix, reading.sampleCount, static_cast<long>(reading.timeSeconds));
    for (uint8_t b : reading.data) std::printf("%02x", b);
    std::printf("\n");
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
    return r;
}

void printCounts(const AnemometerReading& reading, char format) {
    if (!reading.complete) return printShort(reading);
    if (machineForm(format)) return printMachineLine("+OK,data=n%d+t%ld+v", reading);
    printHeading(reading);
    ByteReader samples(reading.data);
    while (samples.remaining() >= 2) std::printf("%5d,", samples.readWord16());
    std::printf("]\n");
}

void printValues(const AnemometerReading& reading, char format) {
    if (!reading.complete) return printShort(reading);
    if (machineForm(format)) return printMachineLine("+OK,data==n%d+t%ld+vw", reading);
    printHeading(reading);
    ByteReader items(reading.data);
    while (items.remaining() >= 4) {
        uint16_t value = items.readWord16();
        uint8_t a = items.readByte();
        uint8_t b = items.readByte();
        std::printf("%5d [%02x], %d;", value, a, b);
    }
    std::printf("]\n");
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
    if (reading.complete) {
        ByteReader reader(reading.data);
        while (reader.remaining() >= 2)
            samples.push_back({{"count", static_cast<int64_t>(reader.readWord16())}});
    }
    return readingRecord(command, turbine, reading, "samples", std::move(samples));
}

Record valuesRecord(const char* command, uint32_t turbine, const AnemometerReading& reading) {
    RecordEntries items;
    if (reading.complete) {
        ByteReader reader(reading.data);
        while (reader.remaining() >= 4) {
            const int64_t value = reader.readWord16();
            const int64_t a = reader.readByte();
            const int64_t b = reader.readByte();
            items.push_back({{"value_raw", value}, {"a", a}, {"b", b}});
        }
    }
    return readingRecord(command, turbine, reading, "items", std::move(items));
}
