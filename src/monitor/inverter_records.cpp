#include "monitor/inverter_records.h"

#include <cstdio>
#include <string>

#include "core/byte_reader.h"
#include "core/utc_time_text.h"
#include "monitor/utc_date.h"

namespace {

template <size_t N>
void readRecord(ByteReader& reader, const uint8_t (&widths)[N], RecordField (&fields)[N]) {
    readFields(reader, widths, N, fields);
}

// Ripple record, 8 bytes:
//   0 VinMinSave (2) | 2 VinMaxSave (2) | 4 VinRipplePercent (2) | 6 RippleTripCount (2)
constexpr uint8_t kRippleWidths[] = {2, 2, 2, 2};

const FormPiece kRippleLines[] = {
    {"VinMinSave: ", "%d", 0},
    {"\nVinMaxSave: ", "%d", 1},
    {"\nVinRipplePercent: ", "%d", 2},
    {"\nRippleTripCount: ", "%d", 3},
};
const FormPiece kRippleLine[] = {{"+OK,", "%d", 0}, {",", "%d", 1}, {",", "%d", 2}, {",", "%d", 3}};

// Event entry, 16 bytes:
//   0 eventTime s (4) | 4 timeFraction | 6 eventCode | 8 data1 | 10 data2 | 12 data3 | 14 entryTag
// Single event: 0 index (2), then the entry at 2.
constexpr uint8_t kSingleEventWidths[] = {2, 4, 2, 2, 2, 2, 2, 2};
const FormPiece kSingleEvent[] = {
    {"+OK,", "%d", 0},    {",t ", "%d", 1}, {".", "%d", 2},   {", ev ", "%d", 3},
    {" : ( ", "%04x", 4}, {" ", "%04x", 5}, {" ", "%04x", 6}, {"), ", "%d", 7},
};

constexpr uint8_t kEventEntryWidths[] = {4, 2, 2, 2, 2, 2, 2};
enum { kEntryTime, kEntryFraction, kEntryCode, kEntryData1, kEntryData2, kEntryData3, kEntryTag };
const FormPiece kEntryReadable[] = {
    {"+OK,", "%d", kEntryTag},   {",t ", "%d", kEntryTime},      {".", "%d", kEntryFraction},
    {", ev ", "%d", kEntryCode}, {" : ( ", "%04x", kEntryData1}, {" ", "%04x", kEntryData2},
    {" ", "%04x", kEntryData3},
};
const FormPiece kEntryLine[] = {
    {"+OK,", "%d", kEntryTag},  {",", "%d", kEntryTime},    {",", "%d", kEntryFraction},
    {",", "%d", kEntryCode},    {",", "%04x", kEntryData1}, {",", "%04x", kEntryData2},
    {",", "%04x", kEntryData3},
};

// Event list header, 12 bytes:
//   0 listWord (2) | 2 h (2) | 4 t s (4) | 8 tFraction (2) | 10 start (2)
constexpr uint8_t kEventListHeaderWidths[] = {2, 2, 4, 2, 2};
const FormPiece kListHeaderReadable[] = {
    {"+OK,", "%d", 0}, {", h ", "%d", 1}, {", t ", "%d", 2}, {".", "%d", 3}, {", start ", "%d", 4},
};
const FormPiece kListHeaderLine[] = {
    {"+OK,", "%d", 0}, {",", "%d", 1}, {",", "%d", 2}, {",", "%d", 3}, {",", "%d", 4},
};

// Data-log descriptor, 24 bytes:
//   0 t (4) | 4 lognumber | 6 records | 8 period | 10 length | 12 header_length |
//   14 avg | 16 minmax | 18 statuses | 20 errorflag | 22 flashtype   (2 each)
constexpr uint8_t kDataLogInfoWidths[] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
const FormPiece kDataLogInfo[] = {
    {"+OK, data log t ", "%d", 0}, {" lognumber ", "%d", 1},   {", records ", "%d", 2},
    {", period ", "%d", 3},        {", length ", "%d", 4},     {", header_length ", "%d", 5},
    {", avg ", "%d", 6},           {", minmax ", "%d", 7},     {", statuses, ", "%d", 8},
    {", errorflag ", "%d", 9},     {", flashtype ", "%d", 10},
};

// Data record, 74 bytes:
//   0 stamp entered (4) | 4 stamp recorded (4) | 8 Acc Whr (4) | 12 Day Wh (4) |
//   16 Turbine Run Secs (4) | 20 Grid Good Secs (4) | 24 RPM Sum (4) | 28 Samples (4) |
//   32 ten minimum values (2 each) | 52 ten maximum values (2 each) | 72 CRC (2, not checked)
constexpr uint8_t kDataRecordWidths[] = {4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2,
                                         2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
enum {
    kStampEntered,
    kStampRecorded,
    kFirstTotal = 2,
    kFirstMin = 8,
    kFirstMax = 18,
    kRecordCrc = 28
};
constexpr int kLoggedQuantities = 10;
const char* const kTotalNames[] = {"Acc Whr",        "Day Wh",  "Turbine Run Secs",
                                   "Grid Good Secs", "RPM Sum", "Samples"};
const char* const kQuantityNames[kLoggedQuantities] = {
    "Pout", "AltRPM", "WSpeed", "TTSR",   "RampStartRPM",
    "ThsM", "Vdcl",   "Vline1", "Vline2", "LineFreq"};

// Information record:
//   0 major | 2 minor | 4 patch | 6 device_key | 8 app_type | 10 app_loadtime (4) |
//   14 bootloader version | 16 flash_type | 18 table count | 20 one CRC per table (2 each)
constexpr uint8_t kInfoWidths[] = {2, 2, 2, 2, 2, 4, 2, 2, 2};
const FormPiece kInfoHead[] = {
    {"+OK, inv v ", "%u", 0},   {".", "%02u", 1},           {".", "%02u", 2},
    {", device_key ", "%d", 3}, {", app_type ", "%d", 4},   {", app_loadtime ", "%d", 5},
    {", bl v ", "%d", 6},       {", flash_type ", "%d", 7}, {", # sp tbls ", "%d", 8},
};
constexpr uint32_t kChecksumTables = 6;

void printStamp(const char* label, const RecordField& stamp) {
    std::printf("%s (utime): ", label);
    printField("%d", stamp);
    std::printf("\n%s: ", label);
    if (stamp.present) {
        char date[kUtcDateSize];
        formatUtcDate(stamp.value, date, sizeof date);
        std::fputs(date, stdout);
    } else {
        std::fputs(kAbsentField, stdout);
    }
    std::fputs("\n\n", stdout);
}

void printNamedValue(const char* prefix, const char* name, const RecordField& field) {
    std::printf("%s%s: ", prefix, name);
    printField("%d", field);
    std::fputs("\n", stdout);
}

}  // namespace

void printRipple(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[4];
    readRecord(reader, kRippleWidths, fields);
    printForm(kRippleLines, fields, "\n");
}

void printRippleLine(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[4];
    readRecord(reader, kRippleWidths, fields);
    printForm(kRippleLine, fields, "\n");
}

void printEvent(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[8];
    readRecord(reader, kSingleEventWidths, fields);
    printForm(kSingleEvent, fields, "\n");
}

void printEventList(const InverterReply& reply, bool lineForm) {
    ByteReader reader(reply.payload);
    RecordField header[5];
    readRecord(reader, kEventListHeaderWidths, header);
    if (lineForm) {
        printForm(kListHeaderLine, header, "\n");
    } else {
        printForm(kListHeaderReadable, header, "\n");
    }
    while (!reader.atEnd()) {
        RecordField entry[7];
        readRecord(reader, kEventEntryWidths, entry);
        if (lineForm) {
            printForm(kEntryLine, entry, "\n");
        } else {
            printForm(kEntryReadable, entry, ")\n");
        }
    }
}

namespace {

constexpr uint32_t kLargestDatedStamp = 0x7FFFFFFF;

RecordValue numberValue(const RecordField& field) {
    if (!field.present) return nullptr;
    return static_cast<int64_t>(field.value);
}

// A stamp has a date only below 2^31 s, as its text form has.
RecordValue dateValue(const RecordField& stamp) {
    if (!stamp.present || stamp.value > kLargestDatedStamp) return nullptr;
    return isoUtcText(stamp.value);
}

// A stamp as its UTC text and its seconds, under the two names.
void addStamp(NamedValues& out, const char* utcName, const char* secondsName,
              const RecordField& stamp) {
    out.push_back({utcName, dateValue(stamp)});
    out.push_back({secondsName, numberValue(stamp)});
}

// An event entry's fields from `time` on; the tag's place is the caller's.
void addEventFields(NamedValues& out, const RecordField* time) {
    addStamp(out, "time_utc", "time_s", time[0]);
    out.push_back({"time_fraction", numberValue(time[1])});
    out.push_back({"code", numberValue(time[2])});
    out.push_back({"data1", numberValue(time[3])});
    out.push_back({"data2", numberValue(time[4])});
    out.push_back({"data3", numberValue(time[5])});
}

}  // namespace

Record rippleRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[4];
    readRecord(reader, kRippleWidths, fields);
    return Record{command,
                  reply.address,
                  {{"vin_min_save_raw", numberValue(fields[0])},
                   {"vin_max_save_raw", numberValue(fields[1])},
                   {"vin_ripple_percent", numberValue(fields[2])},
                   {"ripple_trip_count", numberValue(fields[3])}}};
}

Record singleEventRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[8];
    readRecord(reader, kSingleEventWidths, fields);
    Record record{command, reply.address, {}};
    record.fields.push_back({"index", numberValue(fields[0])});
    addEventFields(record.fields, &fields[1]);
    record.fields.push_back({"entry_tag", numberValue(fields[7])});
    return record;
}

Record eventListRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField header[5];
    readRecord(reader, kEventListHeaderWidths, header);
    Record record{command, reply.address, {}};
    record.fields.push_back({"list_word", numberValue(header[0])});
    record.fields.push_back({"h", numberValue(header[1])});
    addStamp(record.fields, "time_utc", "time_s", header[2]);
    record.fields.push_back({"time_fraction", numberValue(header[3])});
    record.fields.push_back({"start", numberValue(header[4])});
    RecordEntries entries;
    while (!reader.atEnd()) {
        RecordField entry[7];
        readRecord(reader, kEventEntryWidths, entry);
        NamedValues values;
        values.push_back({"entry_tag", numberValue(entry[kEntryTag])});
        addEventFields(values, &entry[kEntryTime]);
        entries.push_back(std::move(values));
    }
    record.fields.push_back({"entries", std::move(entries)});
    return record;
}

void printDataLogInfo(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[11];
    readRecord(reader, kDataLogInfoWidths, fields);
    printForm(kDataLogInfo, fields, "\n");
}

void printDataLogTime(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    const RecordField t = readField(reader, 4);
    std::fputs("+OK,", stdout);
    printField("%d", t);
    std::fputs("\n", stdout);
}

void printDataRecord(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField f[29];
    readRecord(reader, kDataRecordWidths, f);
    printStamp("Timestamp entered", f[kStampEntered]);
    printStamp("Timestamp recorded", f[kStampRecorded]);
    for (int i = 0; i < 6; ++i) printNamedValue("", kTotalNames[i], f[kFirstTotal + i]);
    std::fputs("\nDL Min values:\n", stdout);
    for (int i = 0; i < kLoggedQuantities; ++i)
        printNamedValue("\t", kQuantityNames[i], f[kFirstMin + i]);
    std::fputs("\nDL Max values:\n", stdout);
    for (int i = 0; i < kLoggedQuantities; ++i)
        printNamedValue("\t", kQuantityNames[i], f[kFirstMax + i]);
    std::fputs("\n", stdout);
    printNamedValue("", "CRC", f[kRecordCrc]);
}

// The entered stamp is left out of the line form.
void printDataRecordLine(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField f[29];
    readRecord(reader, kDataRecordWidths, f);
    std::fputs("+OK,", stdout);
    for (int i = kStampRecorded; i < kRecordCrc; ++i) {
        printField("%d", f[i]);
        std::fputs(",", stdout);
    }
    printField("%d", f[kRecordCrc]);
    std::fputs("\n", stdout);
}

void printCountList(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    std::fputs("+OK,", stdout);
    while (reader.remaining() >= 2) std::printf("%d,", reader.readWord16());
    std::fputs("-\n", stdout);
}

InverterInfo decodeInverterInfo(const ByteView& payload) {
    ByteReader reader(payload);
    RecordField head[9];
    readRecord(reader, kInfoWidths, head);
    InverterInfo info;
    info.major = head[0];
    info.minor = head[1];
    info.patch = head[2];
    info.deviceKey = head[3];
    info.appType = head[4];
    info.appLoadTime = head[5];
    info.bootloader = head[6];
    info.flashType = head[7];
    info.tableCount = head[8];
    if (info.tableCount.present) {
        info.crcsKept =
            info.tableCount.value < kInfoMaxTableCrcs ? info.tableCount.value : kInfoMaxTableCrcs;
    }
    for (uint32_t i = 0; i < info.crcsKept; ++i) info.tableCrcs[i] = readField(reader, 2);
    return info;
}

namespace {

// The information fields before the CRCs, in record order (the index of kInfoHead).
void infoHead(const InverterInfo& info, RecordField (&head)[9]) {
    head[0] = info.major;
    head[1] = info.minor;
    head[2] = info.patch;
    head[3] = info.deviceKey;
    head[4] = info.appType;
    head[5] = info.appLoadTime;
    head[6] = info.bootloader;
    head[7] = info.flashType;
    head[8] = info.tableCount;
}

const FormPiece kVersionsBoth[] = {
    {"+OK,", "%u", 0}, {".", "%02u", 1}, {".", "%02u", 2}, {",", "%u", 6}};
const FormPiece kVersionApplication[] = {{"+OK,", "%u", 0}, {".", "%02u", 1}, {".", "%02u", 2}};
const FormPiece kVersionBootloader[] = {{"+OK,", "%u", 6}};

}  // namespace

void printInfo(const InverterReply& reply) {
    const InverterInfo info = decodeInverterInfo(reply.payload);
    RecordField head[9];
    infoHead(info, head);
    printForm(kInfoHead, head, ", sp crc vals ( ");
    for (uint32_t i = 0; i < info.crcsKept; ++i) {
        printField("%d", info.tableCrcs[i]);
        std::fputs(" ", stdout);
    }
    std::fputs(")\n", stdout);
}

void printVersions(const InverterReply& reply, VersionForm which) {
    const InverterInfo info = decodeInverterInfo(reply.payload);
    RecordField head[9];
    infoHead(info, head);
    switch (which) {
        case VersionForm::ApplicationAndBootloader:
            printForm(kVersionsBoth, head, "\n");
            break;
        case VersionForm::Application:
            printForm(kVersionApplication, head, "\n");
            break;
        case VersionForm::Bootloader:
            printForm(kVersionBootloader, head, "\n");
            break;
    }
}

namespace {

uint32_t checksumOf(const InverterInfo& info) {
    uint32_t checksum = 0;
    for (uint32_t i = 0; i < kChecksumTables && i < info.crcsKept; ++i) {
        if (info.tableCrcs[i].present) checksum ^= info.tableCrcs[i].value;
    }
    return checksum;
}

// The application version as its text forms print it, "1.02.03".
RecordValue applicationVersionOf(const InverterInfo& info) {
    if (!info.major.present || !info.minor.present || !info.patch.present) return nullptr;
    char text[40];
    std::snprintf(text, sizeof text, "%u.%02u.%02u", static_cast<unsigned>(info.major.value),
                  static_cast<unsigned>(info.minor.value), static_cast<unsigned>(info.patch.value));
    return std::string(text);
}

// The bootloader version as the text forms print it, "407".
RecordValue bootloaderVersionOf(const InverterInfo& info) {
    if (!info.bootloader.present) return nullptr;
    return std::to_string(info.bootloader.value);
}

}  // namespace

void printSetpointChecksum(const InverterReply& reply) {
    const InverterInfo info = decodeInverterInfo(reply.payload);
    std::printf("+OK,%d\n", static_cast<int>(checksumOf(info)));
}

Record inverterInfoRecord(const char* command, const InverterReply& reply) {
    const InverterInfo info = decodeInverterInfo(reply.payload);
    Record record{command, reply.address, {}};
    record.fields.push_back({"version", applicationVersionOf(info)});
    record.fields.push_back({"device_key", numberValue(info.deviceKey)});
    record.fields.push_back({"app_type", numberValue(info.appType)});
    record.fields.push_back({"app_loadtime_raw", numberValue(info.appLoadTime)});
    record.fields.push_back({"bootloader_version", bootloaderVersionOf(info)});
    record.fields.push_back({"flash_type", numberValue(info.flashType)});
    record.fields.push_back({"table_count", numberValue(info.tableCount)});
    RecordEntries crcs;
    for (uint32_t i = 0; i < info.crcsKept; ++i) {
        crcs.push_back(
            {{"table", static_cast<int64_t>(i + 1)}, {"crc", numberValue(info.tableCrcs[i])}});
    }
    record.fields.push_back({"table_crcs", std::move(crcs)});
    return record;
}

Record inverterVersionsRecord(const char* command, const InverterReply& reply, VersionForm which) {
    const InverterInfo info = decodeInverterInfo(reply.payload);
    Record record{command, reply.address, {}};
    if (which != VersionForm::Bootloader) {
        record.fields.push_back({"version", applicationVersionOf(info)});
    }
    if (which != VersionForm::Application) {
        record.fields.push_back({"bootloader_version", bootloaderVersionOf(info)});
    }
    return record;
}

Record setpointChecksumRecord(const char* command, const InverterReply& reply) {
    const InverterInfo info = decodeInverterInfo(reply.payload);
    return Record{
        command, reply.address, {{"setpoint_checksum", static_cast<int64_t>(checksumOf(info))}}};
}

namespace {

// The descriptor fields after its stamp, by the names a record gives them.
// period, length and header_length carry the numbers as they are: the
// descriptor does not say their units.
const char* const kDataLogInfoNames[] = {
    "log_number", "records", "period_raw", "length_raw", "header_length_raw",
    "avg",        "minmax",  "statuses",   "error_flag", "flash_type"};
const char* const kTotalFieldNames[] = {"energy_total_wh", "energy_day_wh", "turbine_run_s",
                                        "grid_good_s",     "rpm_sum",       "samples"};

}  // namespace

Record dataLogInfoRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField fields[11];
    readRecord(reader, kDataLogInfoWidths, fields);
    Record record{command, reply.address, {}};
    addStamp(record.fields, "time_utc", "time_s", fields[0]);
    for (int i = 0; i < 10; ++i)
        record.fields.push_back({kDataLogInfoNames[i], numberValue(fields[1 + i])});
    return record;
}

Record dataLogTimeRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    Record record{command, reply.address, {}};
    addStamp(record.fields, "time_utc", "time_s", readField(reader, 4));
    return record;
}

Record loggedDataRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordField f[29];
    readRecord(reader, kDataRecordWidths, f);
    Record record{command, reply.address, {}};
    addStamp(record.fields, "entered_time_utc", "entered_time_s", f[kStampEntered]);
    addStamp(record.fields, "recorded_time_utc", "recorded_time_s", f[kStampRecorded]);
    for (int i = 0; i < 6; ++i)
        record.fields.push_back({kTotalFieldNames[i], numberValue(f[kFirstTotal + i])});
    RecordEntries logged;
    for (int i = 0; i < kLoggedQuantities; ++i) {
        logged.push_back({{"quantity", std::string(kQuantityNames[i])},
                          {"min_raw", numberValue(f[kFirstMin + i])},
                          {"max_raw", numberValue(f[kFirstMax + i])}});
    }
    record.fields.push_back({"logged", std::move(logged)});
    record.fields.push_back({"crc", numberValue(f[kRecordCrc])});
    return record;
}

Record countListRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    RecordEntries counts;
    while (reader.remaining() >= 2)
        counts.push_back({{"value", static_cast<int64_t>(reader.readWord16())}});
    return Record{command, reply.address, {{"counts", std::move(counts)}}};
}

void printIcsValues(const InverterReply& reply) {
    ByteReader reader(reply.payload);
    int index = reader.readWord16();
    std::printf("+ %d::\n", index);
    reader.skip(2);
    while (reader.remaining() >= 2) {
        const uint16_t w = reader.readWord16();
        std::printf("\t%2d: %5d ( 0x%04x)\n", index++, w, w);
    }
}

Record icsRecord(const char* command, const InverterReply& reply) {
    ByteReader reader(reply.payload);
    const int64_t first = reader.readWord16();
    reader.skip(2);
    RecordEntries values;
    for (int64_t index = first; reader.remaining() >= 2; ++index)
        values.push_back({{"index", index}, {"value", static_cast<int64_t>(reader.readWord16())}});
    return Record{command, reply.address, {{"first_index", first}, {"values", std::move(values)}}};
}
