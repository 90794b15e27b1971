#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "core/record.h"
#include "monitor/record_fields.h"

// The inverter's records (replies to the record requests), each decoded once
// into a value of its named words, from which both its text forms and its
// record (--json) are rendered.  Every field is little-endian; a field that a
// short payload does not hold is absent: the text shows "-" in its place, the
// record null.

// Ripple record (0x8011).
struct VinRipple {
    RecordField minSave, maxSave, ripplePercent, tripCount;
};
VinRipple decodeVinRipple(const ByteView& payload);
std::string rippleText(const VinRipple& ripple);      // one "Name: value" line each
std::string rippleLineText(const VinRipple& ripple);  // "+OK,a,b,c,d"
// vin_min_save_raw, vin_max_save_raw (the record does not say their unit),
// vin_ripple_percent, ripple_trip_count.
Record rippleRecord(const char* command, uint32_t turbine, const VinRipple& ripple);

// One event entry, 16 bytes.
struct EventEntry {
    RecordField time, fraction, code, data1, data2, data3, tag;
};
// Single event (0x3300): index, then one event entry.
struct SingleEvent {
    RecordField index;
    EventEntry entry;
};
// Event list (0x3400): 12-byte header, then entries to the end of the
// payload; a partial last entry is kept, with the fields it lacks absent.
struct EventListHeader {
    RecordField listWord, h, time, fraction, start;
};
struct EventList {
    EventListHeader header;
    std::vector<EventEntry> entries;
};
SingleEvent decodeSingleEvent(const ByteView& payload);
EventList decodeEventList(const ByteView& payload);
std::string singleEventText(const SingleEvent& event);
std::string eventListText(const EventList& list, bool lineForm);

// An event is index (single event only), time_utc (ISO 8601 UTC of the
// event's time, null from 2^31 s on), time_s, time_fraction, code, data1,
// data2, data3, entry_tag.  The list is one record: list_word, h, time_utc,
// time_s, time_fraction, start of its header, then `entries`, one per entry
// held, a partial last one included as the text forms show it.
Record singleEventRecord(const char* command, uint32_t turbine, const SingleEvent& event);
Record eventListRecord(const char* command, uint32_t turbine, const EventList& list);

// Data-log descriptor (0x2001).
struct DataLogInfo {
    RecordField time, logNumber, records, period, length, headerLength, avg, minmax, statuses,
        errorFlag, flashType;
};
DataLogInfo decodeDataLogInfo(const ByteView& payload);
std::string dataLogInfoText(const DataLogInfo& info);  // `dptr`
std::string dataLogTimeText(const DataLogInfo& info);  // `dts`: its time alone

// Data record (0x2700 day record, 0x2300 data-log record).
constexpr int kLoggedTotals = 6;
constexpr int kLoggedQuantities = 10;
struct LoggedData {
    RecordField entered, recorded;
    // Acc Whr, Day Wh, Turbine Run Secs, Grid Good Secs, RPM Sum, Samples
    RecordField totals[kLoggedTotals];
    RecordField minimum[kLoggedQuantities], maximum[kLoggedQuantities];
    RecordField crc;
};
LoggedData decodeLoggedData(const ByteView& payload);
std::string loggedDataText(const LoggedData& data);
std::string loggedDataLineText(const LoggedData& data);

// Count list (0x2800): whole 16-bit words; a lone trailing byte is no word.
std::vector<uint16_t> decodeCountList(const ByteView& payload);
std::string countListText(const std::vector<uint16_t>& counts);

// Descriptor (`dptr`): time_utc, time_s, log_number, records, period_raw,
// length_raw, header_length_raw, avg, minmax, statuses, error_flag,
// flash_type.  Its time alone (`dts`): time_utc, time_s.  Data record
// (`dlog`, `ddm`, `dlrn`): entered_time_utc, entered_time_s,
// recorded_time_utc, recorded_time_s, energy_total_wh, energy_day_wh,
// turbine_run_s, grid_good_s, rpm_sum, samples, then `logged`, one entry
// {quantity, min_raw, max_raw} per logged quantity by its name in the text
// forms, then crc.  Count list (`dpc`): `counts`, one entry {value} per
// whole word.
Record dataLogInfoRecord(const char* command, uint32_t turbine, const DataLogInfo& info);
Record dataLogTimeRecord(const char* command, uint32_t turbine, const DataLogInfo& info);
Record loggedDataRecord(const char* command, uint32_t turbine, const LoggedData& data);
Record countListRecord(const char* command, uint32_t turbine, const std::vector<uint16_t>& counts);

// Internal controller state words (0x5004): w0, the index of the first value,
// one word not shown, then the values, whole words only.  The caller makes
// sure the reply holds w0.
struct IcsValues {
    uint16_t first = 0;
    std::vector<uint16_t> values;
};
IcsValues decodeIcsValues(const ByteView& payload);
std::string icsValuesText(const IcsValues& ics);
// first_index, then `values`, one entry {index, value} per word.
Record icsRecord(const char* command, uint32_t turbine, const IcsValues& ics);

// Information record (0x0108).
constexpr uint32_t kInfoMaxTableCrcs = 9;
struct InverterInfo {
    RecordField major, minor, patch, deviceKey, appType, appLoadTime, bootloader, flashType,
        tableCount;
    RecordField tableCrcs[kInfoMaxTableCrcs];
    uint32_t crcsKept = 0;  // min(table count, 9); those the payload lacks are absent
};
InverterInfo decodeInverterInfo(const ByteView& payload);

std::string infoText(const InverterInfo& info);
enum class VersionForm { ApplicationAndBootloader, Application, Bootloader };
std::string versionsText(const InverterInfo& info, VersionForm which);
// "+OK,<xor of the first six table CRCs>"; a CRC the record does not hold counts as 0.
std::string setpointChecksumText(const InverterInfo& info);

// `cfg`: version (text "1.02.03", null when a part is missing), device_key,
// app_type, app_loadtime_raw, bootloader_version (text "407", as the text
// forms show it), flash_type, table_count, then table_crcs, one entry
// {table, crc} per CRC kept (crc null when the reply lacks it).  `ver`:
// version and bootloader_version; `aver`: version; `bver`:
// bootloader_version.  `crc`: setpoint_checksum, as its text form.
Record inverterInfoRecord(const char* command, uint32_t turbine, const InverterInfo& info);
Record inverterVersionsRecord(const char* command, uint32_t turbine, const InverterInfo& info,
                              VersionForm which);
Record setpointChecksumRecord(const char* command, uint32_t turbine, const InverterInfo& info);
