#pragma once
#include <cstdint>

#include "core/record.h"
#include "monitor/record_fields.h"
#include "protocol/packet_interfaces.h"

// Print forms of the inverter's records (replies to the record requests).
// Every field is little-endian and printed as the forms show; a field that a
// short payload does not hold prints as "-" in its place.

// Ripple record (0x8011): VinMinSave, VinMaxSave, VinRipplePercent, RippleTripCount.
void printRipple(const InverterReply& reply);      // one "Name: value" line each
void printRippleLine(const InverterReply& reply);  // "+OK,a,b,c,d"
// As a record: vin_min_save_raw, vin_max_save_raw (the record does not say
// their unit), vin_ripple_percent, ripple_trip_count; null where the reply
// ends first.
Record rippleRecord(const char* command, const InverterReply& reply);

// Single event (0x3300): index, then one 16-byte event entry.
void printEvent(const InverterReply& reply);
// Event list (0x3400): 12-byte header, then entries to the end of the payload;
// a partial last entry is printed with "-" for the fields it lacks.
void printEventList(const InverterReply& reply, bool lineForm);

// The same events as records.  An event is index (single event only),
// time_utc (ISO 8601 UTC of eventTime, null from 2^31 s on), time_s,
// time_fraction, code, data1, data2, data3, entry_tag; a field the reply does
// not hold is null.  The list is one record: list_word, h, time_utc, time_s,
// time_fraction, start of its header, then `entries`, one per entry held,
// a partial last one included as the text forms print it.
Record singleEventRecord(const char* command, const InverterReply& reply);
Record eventListRecord(const char* command, const InverterReply& reply);

// Data-log descriptor (0x2001).
void printDataLogInfo(const InverterReply& reply);
void printDataLogTime(const InverterReply& reply);

// Data record (0x2700 day record, 0x2300 data-log record).
void printDataRecord(const InverterReply& reply);
void printDataRecordLine(const InverterReply& reply);

// Count list (0x2800): whole 16-bit words; a lone trailing byte is no word.
void printCountList(const InverterReply& reply);

// The data-log records as records.  Descriptor (`dptr`): time_utc, time_s,
// log_number, records, period_raw, length_raw, header_length_raw, avg,
// minmax, statuses, error_flag, flash_type.  Its time alone (`dts`): time_utc,
// time_s.  Data record (`dlog`, `ddm`, `dlrn`): entered_time_utc,
// entered_time_s, recorded_time_utc, recorded_time_s, energy_total_wh,
// energy_day_wh, turbine_run_s, grid_good_s, rpm_sum, samples, then `logged`,
// one entry {quantity, min_raw, max_raw} per logged quantity by its name in
// the text forms, then crc.  Count list (`dpc`): `counts`, one entry {value}
// per whole word.  A field the reply does not hold is null.
Record dataLogInfoRecord(const char* command, const InverterReply& reply);
Record dataLogTimeRecord(const char* command, const InverterReply& reply);
Record loggedDataRecord(const char* command, const InverterReply& reply);
Record countListRecord(const char* command, const InverterReply& reply);

// Internal controller state words (0x5004): w0, the index of the first value,
// one word not shown, then the values.  The record: first_index, then
// `values`, one entry {index, value} per whole word.  The caller makes sure
// the reply holds w0.
void printIcsValues(const InverterReply& reply);
Record icsRecord(const char* command, const InverterReply& reply);

// Information record (0x0108).
constexpr uint32_t kInfoMaxTableCrcs = 9;
struct InverterInfo {
    RecordField major, minor, patch, deviceKey, appType, appLoadTime, bootloader, flashType,
        tableCount;
    RecordField tableCrcs[kInfoMaxTableCrcs];
    uint32_t crcsKept = 0;  // min(table count, 9); those the payload lacks are absent
};
InverterInfo decodeInverterInfo(const ByteView& payload);

void printInfo(const InverterReply& reply);
enum class VersionForm { ApplicationAndBootloader, Application, Bootloader };
void printVersions(const InverterReply& reply, VersionForm which);
// "+OK,<xor of the first six table CRCs>"; a CRC the record does not hold counts as 0.
void printSetpointChecksum(const InverterReply& reply);

// The information record as records.  `cfg`: version (text "1.02.03", null
// when a part is missing), device_key, app_type, app_loadtime_raw,
// bootloader_version (text "407", as the text forms print it), flash_type,
// table_count, then table_crcs, one entry {table, crc} per CRC kept (crc
// null when the reply lacks it).  `ver`:
// version and bootloader_version; `aver`: version; `bver`:
// bootloader_version.  `crc`: setpoint_checksum, as its text form.
Record inverterInfoRecord(const char* command, const InverterReply& reply);
Record inverterVersionsRecord(const char* command, const InverterReply& reply, VersionForm which);
Record setpointChecksumRecord(const char* command, const InverterReply& reply);
