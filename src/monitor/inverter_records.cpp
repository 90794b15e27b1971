#include "monitor/inverter_records.h"

#include <string>

#include "core/byte_reader.h"
#include "core/text_format.h"
#include "core/utc_time_text.h"
#include "monitor/utc_date.h"

namespace {

// 2^31 - 1, the last second that still gets a date. A stamp of 0x80000000 gives a null date, while
// addStamp still reports 2147483648 as its seconds.
constexpr uint32_t kLargestDatedStamp = 0x7FFFFFFF;

RecordValue numberValue(const RecordField& field) {
    // An absent field becomes null rather than 0, so a reader of the Record can tell a missing
    // value from a real zero.
    if (!field.present) return nullptr;
    // The signed 64-bit type holds any unsigned 4-byte value, so large stamps and totals do not
    // turn negative.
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
    // Both names are added even when the value is null, so a Record has the same keys whatever the
    // reply held.
    out.push_back({utcName, dateValue(stamp)});
    out.push_back({secondsName, numberValue(stamp)});
}

}  // namespace

// ---- ripple -------------------------------------------------------------------

// Ripple record, 8 bytes:
//   0 VinMinSave (2) | 2 VinMaxSave (2) | 4 VinRipplePercent (2) | 6 RippleTripCount (2)
VinRipple decodeVinRipple(const ByteView& payload) {
    ByteReader reader(payload);
    VinRipple r;
    r.minSave = readField(reader, 2);
    r.maxSave = readField(reader, 2);
    r.ripplePercent = readField(reader, 2);
    r.tripCount = readField(reader, 2);
    return r;
}

namespace {

const FormPiece<VinRipple> kRippleLines[] = {
    {"VinMinSave: ", "%d", &VinRipple::minSave},
    {"\nVinMaxSave: ", "%d", &VinRipple::maxSave},
    {"\nVinRipplePercent: ", "%d", &VinRipple::ripplePercent},
    {"\nRippleTripCount: ", "%d", &VinRipple::tripCount},
};
const FormPiece<VinRipple> kRippleLine[] = {
    {"+OK,", "%d", &VinRipple::minSave},
    {",", "%d", &VinRipple::maxSave},
    {",", "%d", &VinRipple::ripplePercent},
    {",", "%d", &VinRipple::tripCount},
};

}  // namespace

std::string rippleText(const VinRipple& ripple) {
    std::string out;
    appendForm(out, kRippleLines, ripple, "\n");
    return out;
}

std::string rippleLineText(const VinRipple& ripple) {
    std::string out;
    appendForm(out, kRippleLine, ripple, "\n");
    return out;
}

Record rippleRecord(const char* command, uint32_t turbine, const VinRipple& ripple) {
    return Record{command,
                  turbine,
                  {{"vin_min_save_raw", numberValue(ripple.minSave)},
                   {"vin_max_save_raw", numberValue(ripple.maxSave)},
                   {"vin_ripple_percent", numberValue(ripple.ripplePercent)},
                   {"ripple_trip_count", numberValue(ripple.tripCount)}}};
}

// ---- events -------------------------------------------------------------------

namespace {

// Event entry, 16 bytes:
//   0 eventTime s (4) | 4 timeFraction | 6 eventCode | 8 data1 | 10 data2 | 12 data3 | 14 entryTag
EventEntry readEventEntry(ByteReader& reader) {
    EventEntry e;
    e.time = readField(reader, 4);
    e.fraction = readField(reader, 2);
    e.code = readField(reader, 2);
    e.data1 = readField(reader, 2);
    e.data2 = readField(reader, 2);
    e.data3 = readField(reader, 2);
    e.tag = readField(reader, 2);
    return e;
}

// What the single event and a readable list entry show between their first
// number and their end.
const FormPiece<EventEntry> kEntryBody[] = {
    {",t ", "%d", &EventEntry::time},   {".", "%d", &EventEntry::fraction},
    {", ev ", "%d", &EventEntry::code}, {" : ( ", "%04x", &EventEntry::data1},
    {" ", "%04x", &EventEntry::data2},  {" ", "%04x", &EventEntry::data3},
};
const FormPiece<EventEntry> kEntryLine[] = {
    {"+OK,", "%d", &EventEntry::tag},   {",", "%d", &EventEntry::time},
    {",", "%d", &EventEntry::fraction}, {",", "%d", &EventEntry::code},
    {",", "%04x", &EventEntry::data1},  {",", "%04x", &EventEntry::data2},
    {",", "%04x", &EventEntry::data3},
};

const FormPiece<EventListHeader> kListHeaderReadable[] = {
    {"+OK,", "%d", &EventListHeader::listWord},  {", h ", "%d", &EventListHeader::h},
    {", t ", "%d", &EventListHeader::time},      {".", "%d", &EventListHeader::fraction},
    {", start ", "%d", &EventListHeader::start},
};
const FormPiece<EventListHeader> kListHeaderLine[] = {
    {"+OK,", "%d", &EventListHeader::listWord}, {",", "%d", &EventListHeader::h},
    {",", "%d", &EventListHeader::time},        {",", "%d", &EventListHeader::fraction},
    {",", "%d", &EventListHeader::start},
};

// An event entry's fields from `time` on; the tag's place is the caller's.
void addEventFields(NamedValues& out, const EventEntry& e) {
    addStamp(out, "time_utc", "time_s", e.time);
    out.push_back({"time_fraction", numberValue(e.fraction)});
    out.push_back({"code", numberValue(e.code)});
    out.push_back({"data1", numberValue(e.data1)});
    out.push_back({"data2", numberValue(e.data2)});
    out.push_back({"data3", numberValue(e.data3)});
}

}  // namespace

// Single event: 0 index (2), then the entry at 2.
SingleEvent decodeSingleEvent(const ByteView& payload) {
    ByteReader reader(payload);
    SingleEvent event;
    event.index = readField(reader, 2);
    event.entry = readEventEntry(reader);
    return event;
}

// Event list header, 12 bytes:
//   0 listWord (2) | 2 h (2) | 4 t s (4) | 8 tFraction (2) | 10 start (2)
EventList decodeEventList(const ByteView& payload) {
    ByteReader reader(payload);
    EventList list;
    list.header.listWord = readField(reader, 2);
    list.header.h = readField(reader, 2);
    list.header.time = readField(reader, 4);
    list.header.fraction = readField(reader, 2);
    list.header.start = readField(reader, 2);
    while (!reader.atEnd()) list.entries.push_back(readEventEntry(reader));
    return list;
}

std::string singleEventText(const SingleEvent& event) {
    std::string out = "+OK,";
    appendField(out, "%d", event.index);
    appendForm(out, kEntryBody, event.entry, "), ");
    appendField(out, "%d", event.entry.tag);
    out += "\n";
    return out;
}

std::string eventListText(const EventList& list, bool lineForm) {
    std::string out;
    appendForm(out, lineForm ? kListHeaderLine : kListHeaderReadable, list.header, "\n");
    for (const EventEntry& entry : list.entries) {
        if (lineForm) {
            appendForm(out, kEntryLine, entry, "\n");
        } else {
            out += "+OK,";
            appendField(out, "%d", entry.tag);
            appendForm(out, kEntryBody, entry, ")\n");
        }
    }
    return out;
}

Record singleEventRecord(const char* command, uint32_t turbine, const SingleEvent& event) {
    Record record{command, turbine, {}};
    record.fields.push_back({"index", numberValue(event.index)});
    addEventFields(record.fields, event.entry);
    record.fields.push_back({"entry_tag", numberValue(event.entry.tag)});
    return record;
}

Record eventListRecord(const char* command, uint32_t turbine, const EventList& list) {
    Record record{command, turbine, {}};
    record.fields.push_back({"list_word", numberValue(list.header.listWord)});
    record.fields.push_back({"h", numberValue(list.header.h)});
    addStamp(record.fields, "time_utc", "time_s", list.header.time);
    record.fields.push_back({"time_fraction", numberValue(list.header.fraction)});
    record.fields.push_back({"start", numberValue(list.header.start)});
    RecordEntries entries;
    for (const EventEntry& entry : list.entries) {
        NamedValues values;
        values.push_back({"entry_tag", numberValue(entry.tag)});
        addEventFields(values, entry);
        entries.push_back(std::move(values));
    }
    record.fields.push_back({"entries", std::move(entries)});
    return record;
}

// ---- data log -----------------------------------------------------------------

// Data-log descriptor, 24 bytes:
//   0 t (4) | 4 lognumber | 6 records | 8 period | 10 length | 12 header_length |
//   14 avg | 16 minmax | 18 statuses | 20 errorflag | 22 flashtype   (2 each)
DataLogInfo decodeDataLogInfo(const ByteView& payload) {
    ByteReader reader(payload);
    DataLogInfo d;
    d.time = readField(reader, 4);
    for (RecordField DataLogInfo::*word :
         {&DataLogInfo::logNumber, &DataLogInfo::records, &DataLogInfo::period,
          &DataLogInfo::length, &DataLogInfo::headerLength, &DataLogInfo::avg, &DataLogInfo::minmax,
          &DataLogInfo::statuses, &DataLogInfo::errorFlag, &DataLogInfo::flashType}) {
        d.*word = readField(reader, 2);
    }
    return d;
}

namespace {

const FormPiece<DataLogInfo> kDataLogInfo[] = {
    {"+OK, data log t ", "%d", &DataLogInfo::time},
    {" lognumber ", "%d", &DataLogInfo::logNumber},
    {", records ", "%d", &DataLogInfo::records},
    {", period ", "%d", &DataLogInfo::period},
    {", length ", "%d", &DataLogInfo::length},
    {", header_length ", "%d", &DataLogInfo::headerLength},
    {", avg ", "%d", &DataLogInfo::avg},
    {", minmax ", "%d", &DataLogInfo::minmax},
    {", statuses, ", "%d", &DataLogInfo::statuses},
    {", errorflag ", "%d", &DataLogInfo::errorFlag},
    {", flashtype ", "%d", &DataLogInfo::flashType},
};

// The descriptor fields after its stamp, by the names a record gives them.
// period, length and header_length carry the numbers as they are: the
// descriptor does not say their units.
const struct {
    const char* name;
    RecordField DataLogInfo::*field;
} kDataLogInfoFields[] = {
    {"log_number", &DataLogInfo::logNumber},
    {"records", &DataLogInfo::records},
    {"period_raw", &DataLogInfo::period},
    {"length_raw", &DataLogInfo::length},
    {"header_length_raw", &DataLogInfo::headerLength},
    {"avg", &DataLogInfo::avg},
    {"minmax", &DataLogInfo::minmax},
    {"statuses", &DataLogInfo::statuses},
    {"error_flag", &DataLogInfo::errorFlag},
    {"flash_type", &DataLogInfo::flashType},
};

}  // namespace

std::string dataLogInfoText(const DataLogInfo& info) {
    std::string out;
    appendForm(out, kDataLogInfo, info, "\n");
    return out;
}

std::string dataLogTimeText(const DataLogInfo& info) {
    std::string out = "+OK,";
    appendField(out, "%d", info.time);
    out += "\n";
    return out;
}

Record dataLogInfoRecord(const char* command, uint32_t turbine, const DataLogInfo& info) {
    Record record{command, turbine, {}};
    addStamp(record.fields, "time_utc", "time_s", info.time);
    for (const auto& f : kDataLogInfoFields)
        record.fields.push_back({f.name, numberValue(info.*f.field)});
    return record;
}

Record dataLogTimeRecord(const char* command, uint32_t turbine, const DataLogInfo& info) {
    Record record{command, turbine, {}};
    addStamp(record.fields, "time_utc", "time_s", info.time);
    return record;
}

// Data record, 74 bytes:
//   0 stamp entered (4) | 4 stamp recorded (4) | 8 Acc Whr (4) | 12 Day Wh (4) |
//   16 Turbine Run Secs (4) | 20 Grid Good Secs (4) | 24 RPM Sum (4) | 28 Samples (4) |
//   32 ten minimum values (2 each) | 52 ten maximum values (2 each) | 72 CRC (2, not checked)
LoggedData decodeLoggedData(const ByteView& payload) {
    ByteReader reader(payload);
    LoggedData d;
    d.entered = readField(reader, 4);
    d.recorded = readField(reader, 4);
    for (RecordField& total : d.totals) total = readField(reader, 4);
    for (RecordField& value : d.minimum) value = readField(reader, 2);
    for (RecordField& value : d.maximum) value = readField(reader, 2);
    d.crc = readField(reader, 2);
    return d;
}

namespace {

const char* const kTotalNames[kLoggedTotals] = {"Acc Whr",        "Day Wh",  "Turbine Run Secs",
                                                "Grid Good Secs", "RPM Sum", "Samples"};
const char* const kTotalFieldNames[kLoggedTotals] = {
    "energy_total_wh", "energy_day_wh", "turbine_run_s", "grid_good_s", "rpm_sum", "samples"};
// One list names both the minimum and the maximum block, which hold the quantities in the same
// order; the text form and the Record form both use it.
const char* const kQuantityNames[kLoggedQuantities] = {
    "Pout", "AltRPM", "WSpeed", "TTSR",   "RampStartRPM",
    "ThsM", "Vdcl",   "Vline1", "Vline2", "LineFreq"};

void appendStamp(std::string& out, const char* label, const RecordField& stamp) {
    appendText(out, "%s (utime): ", label);
    appendField(out, "%d", stamp);
    appendText(out, "\n%s: ", label);
    if (stamp.present) {
        char date[kUtcDateSize];
        formatUtcDate(stamp.value, date, sizeof date);
        out += date;
    } else {
        out += kAbsentField;
    }
    out += "\n\n";
}

void appendNamedValue(std::string& out, const char* prefix, const char* name,
                      const RecordField& field) {
    appendText(out, "%s%s: ", prefix, name);
    appendField(out, "%d", field);
    out += "\n";
}

}  // namespace

std::string loggedDataText(const LoggedData& data) {
    std::string out;
    appendStamp(out, "Timestamp entered", data.entered);
    appendStamp(out, "Timestamp recorded", data.recorded);
    for (int i = 0; i < kLoggedTotals; ++i)
        appendNamedValue(out, "", kTotalNames[i], data.totals[i]);
    out += "\nDL Min values:\n";
    for (int i = 0; i < kLoggedQuantities; ++i)
        appendNamedValue(out, "\t", kQuantityNames[i], data.minimum[i]);
    out += "\nDL Max values:\n";
    for (int i = 0; i < kLoggedQuantities; ++i)
        appendNamedValue(out, "\t", kQuantityNames[i], data.maximum[i]);
    out += "\n";
    appendNamedValue(out, "", "CRC", data.crc);
    return out;
}

// The entered stamp is left out of the line form.
std::string loggedDataLineText(const LoggedData& data) {
    std::string out = "+OK,";
    const auto value = [&out](const RecordField& field) {
        appendField(out, "%d", field);
        out += ",";
    };
    value(data.recorded);
    for (const RecordField& total : data.totals) value(total);
    for (const RecordField& minimum : data.minimum) value(minimum);
    for (const RecordField& maximum : data.maximum) value(maximum);
    appendField(out, "%d", data.crc);
    out += "\n";
    return out;
}

Record loggedDataRecord(const char* command, uint32_t turbine, const LoggedData& data) {
    Record record{command, turbine, {}};
    addStamp(record.fields, "entered_time_utc", "entered_time_s", data.entered);
    addStamp(record.fields, "recorded_time_utc", "recorded_time_s", data.recorded);
    for (int i = 0; i < kLoggedTotals; ++i)
        record.fields.push_back({kTotalFieldNames[i], numberValue(data.totals[i])});
    RecordEntries logged;
    for (int i = 0; i < kLoggedQuantities; ++i) {
        logged.push_back({{"quantity", std::string(kQuantityNames[i])},
                          {"min_raw", numberValue(data.minimum[i])},
                          {"max_raw", numberValue(data.maximum[i])}});
    }
    record.fields.push_back({"logged", std::move(logged)});
    record.fields.push_back({"crc", numberValue(data.crc)});
    return record;
}

std::vector<uint16_t> decodeCountList(const ByteView& payload) {
    ByteReader reader(payload);
    std::vector<uint16_t> counts;
    while (reader.remaining() >= 2) counts.push_back(reader.readWord16());
    return counts;
}

std::string countListText(const std::vector<uint16_t>& counts) {
    std::string out = "+OK,";
    for (uint16_t count : counts) appendText(out, "%d,", count);
    out += "-\n";
    return out;
}

Record countListRecord(const char* command, uint32_t turbine, const std::vector<uint16_t>& counts) {
    RecordEntries entries;
    for (uint16_t count : counts) entries.push_back({{"value", static_cast<int64_t>(count)}});
    return Record{command, turbine, {{"counts", std::move(entries)}}};
}

// ---- controller state words -----------------------------------------------------

IcsValues decodeIcsValues(const ByteView& payload) {
    ByteReader reader(payload);
    IcsValues ics;
    ics.first = reader.readWord16();
    reader.skip(2);
    while (reader.remaining() >= 2) ics.values.push_back(reader.readWord16());
    return ics;
}

std::string icsValuesText(const IcsValues& ics) {
    std::string out = formatText("+ %d::\n", ics.first);
    int index = ics.first;
    for (uint16_t w : ics.values) appendText(out, "\t%2d: %5d ( 0x%04x)\n", index++, w, w);
    return out;
}

Record icsRecord(const char* command, uint32_t turbine, const IcsValues& ics) {
    RecordEntries values;
    int64_t index = ics.first;
    for (uint16_t w : ics.values)
        values.push_back({{"index", index++}, {"value", static_cast<int64_t>(w)}});
    return Record{
        command, turbine, {{"first_index", int64_t{ics.first}}, {"values", std::move(values)}}};
}

// ---- information record ---------------------------------------------------------

// Information record:
//   0 major | 2 minor | 4 patch | 6 device_key | 8 app_type | 10 app_loadtime (4) |
//   14 bootloader version | 16 flash_type | 18 table count | 20 one CRC per table (2 each)
InverterInfo decodeInverterInfo(const ByteView& payload) {
    ByteReader reader(payload);
    InverterInfo info;
    info.major = readField(reader, 2);
    info.minor = readField(reader, 2);
    info.patch = readField(reader, 2);
    info.deviceKey = readField(reader, 2);
    info.appType = readField(reader, 2);
    info.appLoadTime = readField(reader, 4);
    info.bootloader = readField(reader, 2);
    info.flashType = readField(reader, 2);
    info.tableCount = readField(reader, 2);
    if (info.tableCount.present) {
        info.crcsKept =
            info.tableCount.value < kInfoMaxTableCrcs ? info.tableCount.value : kInfoMaxTableCrcs;
    }
    for (uint32_t i = 0; i < info.crcsKept; ++i) info.tableCrcs[i] = readField(reader, 2);
    return info;
}

namespace {

// Limit on how many leading table CRCs enter the setpoint checksum. CRCs kept beyond the sixth are
// still listed by printInfo and inverterInfoRecord but do not affect it.
constexpr uint32_t kChecksumTables = 6;

const FormPiece<InverterInfo> kInfoHead[] = {
    {"+OK, inv v ", "%u", &InverterInfo::major},
    {".", "%02u", &InverterInfo::minor},
    {".", "%02u", &InverterInfo::patch},
    {", device_key ", "%d", &InverterInfo::deviceKey},
    {", app_type ", "%d", &InverterInfo::appType},
    {", app_loadtime ", "%d", &InverterInfo::appLoadTime},
    {", bl v ", "%d", &InverterInfo::bootloader},
    {", flash_type ", "%d", &InverterInfo::flashType},
    {", # sp tbls ", "%d", &InverterInfo::tableCount},
};
const FormPiece<InverterInfo> kVersionsBoth[] = {
    {"+OK,", "%u", &InverterInfo::major},
    {".", "%02u", &InverterInfo::minor},
    {".", "%02u", &InverterInfo::patch},
    {",", "%u", &InverterInfo::bootloader},
};
const FormPiece<InverterInfo> kVersionApplication[] = {
    {"+OK,", "%u", &InverterInfo::major},
    {".", "%02u", &InverterInfo::minor},
    {".", "%02u", &InverterInfo::patch},
};
const FormPiece<InverterInfo> kVersionBootloader[] = {{"+OK,", "%u", &InverterInfo::bootloader}};

uint32_t checksumOf(const InverterInfo& info) {
    uint32_t checksum = 0;
    for (uint32_t i = 0; i < kChecksumTables && i < info.crcsKept; ++i) {
        if (info.tableCrcs[i].present) checksum ^= info.tableCrcs[i].value;
    }
    return checksum;
}

// The application version as its text forms show it, "1.02.03".
RecordValue applicationVersionOf(const InverterInfo& info) {
    if (!info.major.present || !info.minor.present || !info.patch.present) return nullptr;
    return formatText("%u.%02u.%02u", static_cast<unsigned>(info.major.value),
                      static_cast<unsigned>(info.minor.value),
                      static_cast<unsigned>(info.patch.value));
}

// The bootloader version as the text forms show it, "407".
RecordValue bootloaderVersionOf(const InverterInfo& info) {
    if (!info.bootloader.present) return nullptr;
    return std::to_string(info.bootloader.value);
}

}  // namespace

std::string infoText(const InverterInfo& info) {
    std::string out;
    appendForm(out, kInfoHead, info, ", sp crc vals ( ");
    for (uint32_t i = 0; i < info.crcsKept; ++i) {
        appendField(out, "%d", info.tableCrcs[i]);
        out += " ";
    }
    out += ")\n";
    return out;
}

std::string versionsText(const InverterInfo& info, VersionForm which) {
    std::string out;
    switch (which) {
        case VersionForm::ApplicationAndBootloader:
            appendForm(out, kVersionsBoth, info, "\n");
            break;
        case VersionForm::Application:
            appendForm(out, kVersionApplication, info, "\n");
            break;
        case VersionForm::Bootloader:
            appendForm(out, kVersionBootloader, info, "\n");
            break;
    }
    return out;
}

std::string setpointChecksumText(const InverterInfo& info) {
    return formatText("+OK,%d\n", static_cast<int>(checksumOf(info)));
}

Record inverterInfoRecord(const char* command, uint32_t turbine, const InverterInfo& info) {
    Record record{command, turbine, {}};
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

Record inverterVersionsRecord(const char* command, uint32_t turbine, const InverterInfo& info,
                              VersionForm which) {
    Record record{command, turbine, {}};
    if (which != VersionForm::Bootloader) {
        record.fields.push_back({"version", applicationVersionOf(info)});
    }
    if (which != VersionForm::Application) {
        record.fields.push_back({"bootloader_version", bootloaderVersionOf(info)});
    }
    return record;
}

Record setpointChecksumRecord(const char* command, uint32_t turbine, const InverterInfo& info) {
    return Record{
        command, turbine, {{"setpoint_checksum", static_cast<int64_t>(checksumOf(info))}}};
}
