#include "monitor/inverter_records.h"

#include <gtest/gtest.h>

#include "status_fixture.h"
#include "support/hex_bytes.h"

namespace {

// A record payload written field by field, little-endian.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    RecordBytes& w16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    RecordBytes& w32(uint32_t v) {
        return w16(static_cast<uint16_t>(v & 0xFFFF)).w16(static_cast<uint16_t>(v >> 16));
    }
    RecordBytes& cut(size_t n) {
        bytes.resize(n);
        return *this;
    }
    ByteView view() const { return viewOf(bytes); }
};

// The turbine every record here comes from.
constexpr uint32_t kTurbine = 101;

// A record's bytes decoded once, then shown in one of its text forms.
std::string textOf(const RecordBytes& record, std::string (*text)(const ByteView&)) {
    return text(record.view());
}

// Event entry: time, fraction, code, data1..3, tag.
RecordBytes& entry(RecordBytes& r, uint32_t time, uint16_t fraction, uint16_t code, uint16_t d1,
                   uint16_t d2, uint16_t d3, uint16_t tag) {
    return r.w32(time).w16(fraction).w16(code).w16(d1).w16(d2).w16(d3).w16(tag);
}

RecordBytes eventListHeader() {
    return RecordBytes{}.w16(7).w16(2).w32(1000).w16(5).w16(1);
}

RecordBytes dataRecord(uint32_t entered, uint32_t recorded) {
    RecordBytes r;
    r.w32(entered).w32(recorded).w32(123456).w32(789).w32(3600).w32(7200).w32(99999).w32(60);
    for (uint16_t i = 1; i <= 10; ++i) r.w16(i);     // minimums 1..10
    for (uint16_t i = 100; i <= 109; ++i) r.w16(i);  // maximums 100..109
    return r.w16(0xBEEF);
}

RecordBytes infoRecord(uint16_t tables, std::initializer_list<uint16_t> crcs) {
    RecordBytes r;
    r.w16(1).w16(2).w16(3).w16(4).w16(5).w32(100000).w16(7).w16(8).w16(tables);
    for (uint16_t c : crcs) r.w16(c);
    return r;
}

// The CRC part of an information line, from its opening parenthesis.
std::string crcList(const std::string& line) {
    return line.substr(line.find("vals (") + 5);
}

std::string rippleLines(const ByteView& p) {
    return rippleText(decodeVinRipple(p));
}
std::string rippleLine(const ByteView& p) {
    return rippleLineText(decodeVinRipple(p));
}
std::string event(const ByteView& p) {
    return singleEventText(decodeSingleEvent(p));
}
std::string readable(const ByteView& p) {
    return eventListText(decodeEventList(p), false);
}
std::string lineForm(const ByteView& p) {
    return eventListText(decodeEventList(p), true);
}
std::string descriptor(const ByteView& p) {
    return dataLogInfoText(decodeDataLogInfo(p));
}
std::string descriptorTime(const ByteView& p) {
    return dataLogTimeText(decodeDataLogInfo(p));
}
std::string dataRecordLines(const ByteView& p) {
    return loggedDataText(decodeLoggedData(p));
}
std::string dataRecordLine(const ByteView& p) {
    return loggedDataLineText(decodeLoggedData(p));
}
std::string countList(const ByteView& p) {
    return countListText(decodeCountList(p));
}
std::string stateWords(const ByteView& p) {
    return icsValuesText(decodeIcsValues(p));
}
std::string information(const ByteView& p) {
    return infoText(decodeInverterInfo(p));
}
std::string checksum(const ByteView& p) {
    return setpointChecksumText(decodeInverterInfo(p));
}
std::string versions(const ByteView& p) {
    return versionsText(decodeInverterInfo(p), VersionForm::ApplicationAndBootloader);
}
std::string application(const ByteView& p) {
    return versionsText(decodeInverterInfo(p), VersionForm::Application);
}
std::string bootloader(const ByteView& p) {
    return versionsText(decodeInverterInfo(p), VersionForm::Bootloader);
}

}  // namespace

TEST(InverterRecords, RippleInBothForms) {
    const RecordBytes ripple{bytes("00 01 02 00 03 00 04 00")};
    EXPECT_EQ(textOf(ripple, rippleLines),
              "VinMinSave: 256\nVinMaxSave: 2\nVinRipplePercent: 3\nRippleTripCount: 4\n");
    EXPECT_EQ(textOf(ripple, rippleLine), "+OK,256,2,3,4\n");
}

// A field that the payload does not hold entirely prints "-", never a value
// read from past the end.
TEST(InverterRecords, RippleRecordWholeAndCutShort) {
    const RecordBytes whole = RecordBytes{}.w16(256).w16(2).w16(3).w16(4);
    const Record record = rippleRecord("inv ripple", kTurbine, decodeVinRipple(whole.view()));
    EXPECT_EQ(record.turbine, 101u);
    EXPECT_EQ(record.fields, (NamedValues{{"vin_min_save_raw", int64_t{256}},
                                          {"vin_max_save_raw", int64_t{2}},
                                          {"vin_ripple_percent", int64_t{3}},
                                          {"ripple_trip_count", int64_t{4}}}));
    RecordBytes cut = whole;
    cut.cut(5);
    EXPECT_EQ(rippleRecord("inv ripm", kTurbine, decodeVinRipple(cut.view())).fields,
              (NamedValues{{"vin_min_save_raw", int64_t{256}},
                           {"vin_max_save_raw", int64_t{2}},
                           {"vin_ripple_percent", nullptr},
                           {"ripple_trip_count", nullptr}}));
}

TEST(InverterRecords, ShortPayloadShowsMissingFieldsAsDash) {
    const RecordBytes ripple{bytes("00 01 02")};
    EXPECT_EQ(textOf(ripple, rippleLines),
              "VinMinSave: 256\nVinMaxSave: -\nVinRipplePercent: -\nRippleTripCount: -\n");
    EXPECT_EQ(textOf(ripple, rippleLine), "+OK,256,-,-,-\n");
    EXPECT_EQ(textOf(RecordBytes{bytes("40 e2 01")}, descriptorTime), "+OK,-\n");

    std::string line = "+OK,0,";
    for (int i = 0; i < 26; ++i) line += "-,";
    EXPECT_EQ(textOf(dataRecord(0, 0).cut(10), dataRecordLine), line + "-\n");
}

TEST(InverterRecords, SingleEvent) {
    RecordBytes r;
    entry(r.w16(3), 1000, 5, 12, 0x000A, 0x00FF, 0x1234, 77);
    EXPECT_EQ(textOf(r, event), "+OK,3,t 1000.5, ev 12 : ( 000a 00ff 1234), 77\n");
}

TEST(InverterRecords, EventListWithOnlyItsHeaderPrintsTheHeaderLine) {
    EXPECT_EQ(textOf(eventListHeader(), readable), "+OK,7, h 2, t 1000.5, start 1\n");
    EXPECT_EQ(textOf(eventListHeader(), lineForm), "+OK,7,2,1000,5,1\n");
}

// The entry tag is an entry's last word, so a partial last entry never has it.
TEST(InverterRecords, EventListEntriesAndAPartialLastEntry) {
    RecordBytes r = eventListHeader();
    entry(r, 1000, 5, 12, 0x000A, 0x00FF, 0x1234, 77);
    entry(r, 2000, 6, 13, 1, 2, 3, 78);
    r.cut(12 + 16 + 6);
    EXPECT_EQ(textOf(r, readable),
              "+OK,7, h 2, t 1000.5, start 1\n"
              "+OK,77,t 1000.5, ev 12 : ( 000a 00ff 1234)\n"
              "+OK,-,t 2000.6, ev - : ( - - -)\n");
    EXPECT_EQ(textOf(r, lineForm),
              "+OK,7,2,1000,5,1\n"
              "+OK,77,1000,5,12,000a,00ff,1234\n"
              "+OK,-,2000,6,-,-,-,-\n");
    r.cut(12 + 16 + 1);
    EXPECT_EQ(textOf(r, lineForm),
              "+OK,7,2,1000,5,1\n"
              "+OK,77,1000,5,12,000a,00ff,1234\n"
              "+OK,-,-,-,-,-,-,-\n");
}

// The records of --json hold the same numbers as the text forms, the
// stamps also as dates, and null where the text prints "-".
TEST(InverterEventRecords, SingleEventWithItsDateAndACutShortOne) {
    RecordBytes r;
    entry(r.w16(3), 1700000000, 5, 12, 0x000A, 0x00FF, 0x1234, 77);
    const Record record = singleEventRecord("inv event", kTurbine, decodeSingleEvent(r.view()));
    EXPECT_EQ(record.command, "inv event");
    EXPECT_EQ(record.turbine, 101u);
    const NamedValues expected = {
        {"index", int64_t{3}},           {"time_utc", std::string("2023-11-14T22:13:20Z")},
        {"time_s", int64_t{1700000000}}, {"time_fraction", int64_t{5}},
        {"code", int64_t{12}},           {"data1", int64_t{0x000A}},
        {"data2", int64_t{0x00FF}},      {"data3", int64_t{0x1234}},
        {"entry_tag", int64_t{77}},
    };
    EXPECT_EQ(record.fields, expected);

    // index and time only; a stamp of 2^31 s has no date
    RecordBytes shortOne;
    entry(shortOne.w16(4), 0x80000000u, 0, 0, 0, 0, 0, 0).cut(2 + 4);
    const NamedValues cut =
        singleEventRecord("inv event", kTurbine, decodeSingleEvent(shortOne.view())).fields;
    const NamedValues expectedCut = {
        {"index", int64_t{4}},      {"time_utc", nullptr}, {"time_s", int64_t{0x80000000}},
        {"time_fraction", nullptr}, {"code", nullptr},     {"data1", nullptr},
        {"data2", nullptr},         {"data3", nullptr},    {"entry_tag", nullptr},
    };
    EXPECT_EQ(cut, expectedCut);
}

TEST(InverterEventRecords, EventListKeepsEveryEntryAndThePartialLastOne) {
    RecordBytes r = eventListHeader();
    entry(r, 1000, 5, 12, 0x000A, 0x00FF, 0x1234, 77);
    entry(r, 2000, 6, 13, 1, 2, 3, 78);
    r.cut(12 + 16 + 6);
    const Record record = eventListRecord("inv em", kTurbine, decodeEventList(r.view()));
    EXPECT_EQ(record.command, "inv em");
    ASSERT_EQ(record.fields.size(), 7u);
    const NamedValues header(record.fields.begin(), record.fields.begin() + 6);
    const NamedValues expectedHeader = {
        {"list_word", int64_t{7}},
        {"h", int64_t{2}},
        {"time_utc", std::string("1970-01-01T00:16:40Z")},
        {"time_s", int64_t{1000}},
        {"time_fraction", int64_t{5}},
        {"start", int64_t{1}},
    };
    EXPECT_EQ(header, expectedHeader);
    ASSERT_EQ(record.fields[6].name, "entries");
    const RecordEntries expectedEntries = {
        {{"entry_tag", int64_t{77}},
         {"time_utc", std::string("1970-01-01T00:16:40Z")},
         {"time_s", int64_t{1000}},
         {"time_fraction", int64_t{5}},
         {"code", int64_t{12}},
         {"data1", int64_t{0x000A}},
         {"data2", int64_t{0x00FF}},
         {"data3", int64_t{0x1234}}},
        {{"entry_tag", nullptr},
         {"time_utc", std::string("1970-01-01T00:33:20Z")},
         {"time_s", int64_t{2000}},
         {"time_fraction", int64_t{6}},
         {"code", nullptr},
         {"data1", nullptr},
         {"data2", nullptr},
         {"data3", nullptr}},
    };
    EXPECT_EQ(std::get<RecordEntries>(record.fields[6].value), expectedEntries);

    // the header alone: an empty list, not a missing one
    const RecordBytes headerOnly = eventListHeader();
    const Record bare = eventListRecord("inv erange", kTurbine, decodeEventList(headerOnly.view()));
    ASSERT_EQ(bare.fields.size(), 7u);
    EXPECT_EQ(bare.fields[6], (NamedValue{"entries", RecordEntries{}}));
}

TEST(InverterRecords, DataLogDescriptor) {
    RecordBytes r;
    r.w32(1700000000).w16(2).w16(300).w16(60).w16(74).w16(12).w16(1).w16(1).w16(3).w16(0).w16(2);
    EXPECT_EQ(textOf(r, descriptor),
              "+OK, data log t 1700000000 lognumber 2, records 300, period 60, length 74, "
              "header_length 12, avg 1, minmax 1, statuses, 3, errorflag 0, flashtype 2\n");
    EXPECT_EQ(textOf(r, descriptorTime), "+OK,1700000000\n");
}

TEST(InverterRecords, DataRecordVerboseFormWithZeroTimestamps) {
    EXPECT_EQ(textOf(dataRecord(0, 0), dataRecordLines),
              "Timestamp entered (utime): 0\n"
              "Timestamp entered: 1970-01-01 00:00:00\n"
              "\n"
              "Timestamp recorded (utime): 0\n"
              "Timestamp recorded: 1970-01-01 00:00:00\n"
              "\n"
              "Acc Whr: 123456\nDay Wh: 789\nTurbine Run Secs: 3600\nGrid Good Secs: 7200\n"
              "RPM Sum: 99999\nSamples: 60\n"
              "\n"
              "DL Min values:\n"
              "\tPout: 1\n\tAltRPM: 2\n\tWSpeed: 3\n\tTTSR: 4\n\tRampStartRPM: 5\n"
              "\tThsM: 6\n\tVdcl: 7\n\tVline1: 8\n\tVline2: 9\n\tLineFreq: 10\n"
              "\n"
              "DL Max values:\n"
              "\tPout: 100\n\tAltRPM: 101\n\tWSpeed: 102\n\tTTSR: 103\n\tRampStartRPM: 104\n"
              "\tThsM: 105\n\tVdcl: 106\n\tVline1: 107\n\tVline2: 108\n\tLineFreq: 109\n"
              "\n"
              "CRC: 48879\n");
}

// Dates are UTC; a stamp of 2^31 s or more has no date and shows its count.
TEST(InverterRecords, DataRecordDatesAreUtc) {
    const std::string text = textOf(dataRecord(1700000000, 0x80000000), dataRecordLines);
    EXPECT_EQ(text.substr(0, text.find("Acc Whr")),
              "Timestamp entered (utime): 1700000000\n"
              "Timestamp entered: 2023-11-14 22:13:20\n"
              "\n"
              "Timestamp recorded (utime): -2147483648\n"
              "Timestamp recorded: 2147483648 s (out of date range)\n"
              "\n");
}

TEST(InverterRecords, DataRecordLineFormLeavesOutTheEnteredStamp) {
    EXPECT_EQ(textOf(dataRecord(5, 6), dataRecordLine),
              "+OK,6,123456,789,3600,7200,99999,60,1,2,3,4,5,6,7,8,9,10,"
              "100,101,102,103,104,105,106,107,108,109,48879\n");
}

TEST(InverterRecords, CountListPrintsWholeWords) {
    EXPECT_EQ(textOf(RecordBytes{}, countList), "+OK,-\n");
    EXPECT_EQ(textOf(RecordBytes{bytes("01 00 ff ff 03")}, countList), "+OK,1,65535,-\n");
}

TEST(InverterRecords, InformationRecordWithTwoTables) {
    const RecordBytes info = infoRecord(2, {0x1234, 0x5678});
    EXPECT_EQ(textOf(info, information),
              "+OK, inv v 1.02.03, device_key 4, app_type 5, app_loadtime 100000, bl v 7, "
              "flash_type 8, # sp tbls 2, sp crc vals ( 4660 22136 )\n");
    EXPECT_EQ(textOf(info, checksum), "+OK,17484\n");  // 0x1234 ^ 0x5678
    EXPECT_EQ(textOf(info, versions), "+OK,1.02.03,7\n");
    EXPECT_EQ(textOf(info, application), "+OK,1.02.03\n");
    EXPECT_EQ(textOf(info, bootloader), "+OK,7\n");
}

TEST(InverterRecords, InformationRecordKeepsNineCrcsAndChecksumsSix) {
    const RecordBytes many = infoRecord(12, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048});
    EXPECT_EQ(crcList(textOf(many, information)), "( 1 2 4 8 16 32 64 128 256 )\n");
    EXPECT_EQ(textOf(many, checksum), "+OK,63\n");

    // Three tables announced, one CRC delivered: the missing two count as 0.
    const RecordBytes short3 = infoRecord(3, {0x1234});
    EXPECT_EQ(crcList(textOf(short3, information)), "( 4660 - - )\n");
    EXPECT_EQ(textOf(short3, checksum), "+OK,4660\n");

    const RecordBytes none = infoRecord(0, {0x1234});
    EXPECT_EQ(crcList(textOf(none, information)), "( )\n");
    EXPECT_EQ(textOf(none, checksum), "+OK,0\n");
}

TEST(InverterRecords, InformationRecordCutShort) {
    const RecordBytes cut = infoRecord(2, {1, 2}).cut(5);
    EXPECT_EQ(textOf(cut, information),
              "+OK, inv v 1.02.-, device_key -, app_type -, app_loadtime -, bl v -, "
              "flash_type -, # sp tbls -, sp crc vals ( )\n");
    EXPECT_EQ(textOf(cut, versions), "+OK,1.02.-,-\n");
}

TEST(InverterInfoRecords, EveryWordTheNumbersOfItsTextForm) {
    const RecordBytes bytes = infoRecord(3, {0x1234, 0x5678});  // the third CRC missing
    const InverterInfo info = decodeInverterInfo(bytes.view());
    const Record cfg = inverterInfoRecord("inv cfg", kTurbine, info);
    EXPECT_EQ(cfg.turbine, 101u);
    const NamedValues expected = {
        {"version", std::string("1.02.03")},
        {"device_key", int64_t{4}},
        {"app_type", int64_t{5}},
        {"app_loadtime_raw", int64_t{100000}},
        {"bootloader_version", std::string("7")},
        {"flash_type", int64_t{8}},
        {"table_count", int64_t{3}},
        {"table_crcs", RecordEntries{{{"table", int64_t{1}}, {"crc", int64_t{0x1234}}},
                                     {{"table", int64_t{2}}, {"crc", int64_t{0x5678}}},
                                     {{"table", int64_t{3}}, {"crc", nullptr}}}},
    };
    EXPECT_EQ(cfg.fields, expected);

    const struct {
        VersionForm form;
        NamedValues fields;
    } versionCases[] = {
        {VersionForm::ApplicationAndBootloader,
         {{"version", std::string("1.02.03")}, {"bootloader_version", std::string("7")}}},
        {VersionForm::Application, {{"version", std::string("1.02.03")}}},
        {VersionForm::Bootloader, {{"bootloader_version", std::string("7")}}},
    };
    for (const auto& c : versionCases)
        EXPECT_EQ(inverterVersionsRecord("inv ver", kTurbine, info, c.form).fields, c.fields);
    // Both versions are the texts of the `ver` line, word for word.
    const NamedValues both =
        inverterVersionsRecord("inv ver", kTurbine, info, VersionForm::ApplicationAndBootloader)
            .fields;
    EXPECT_EQ("+OK," + std::get<std::string>(both.at(0).value) + "," +
                  std::get<std::string>(both.at(1).value) + "\n",
              textOf(bytes, versions));

    EXPECT_EQ(setpointChecksumRecord("inv crc", kTurbine, info).fields,
              (NamedValues{{"setpoint_checksum", int64_t{0x1234 ^ 0x5678}}}));
}

TEST(InverterInfoRecords, CutShortGivesNullsNotMadeUpValues) {
    RecordBytes bytes = infoRecord(2, {1, 2});
    const InverterInfo cut = decodeInverterInfo(bytes.cut(5).view());
    const NamedValues expected = {
        {"version", nullptr},          {"device_key", nullptr},         {"app_type", nullptr},
        {"app_loadtime_raw", nullptr}, {"bootloader_version", nullptr}, {"flash_type", nullptr},
        {"table_count", nullptr},      {"table_crcs", RecordEntries{}},
    };
    EXPECT_EQ(inverterInfoRecord("inv cfg", kTurbine, cut).fields, expected);
    EXPECT_EQ(
        inverterVersionsRecord("inv ver", kTurbine, cut, VersionForm::ApplicationAndBootloader)
            .fields,
        (NamedValues{{"version", nullptr}, {"bootloader_version", nullptr}}));
}

// ---- data-log records as records --------------------------------------------

// The descriptor's numbers in record order, its stamp dated; cut inside the
// third word, the rest is null rather than zero.
TEST(InverterDataLogRecords, DescriptorWholeAndCutShort) {
    RecordBytes r;
    r.w32(1700000000).w16(2).w16(300).w16(60).w16(74).w16(12).w16(1).w16(1).w16(3).w16(0).w16(2);
    const NamedValues whole =
        dataLogInfoRecord("inv dptr", kTurbine, decodeDataLogInfo(r.view())).fields;
    const NamedValues expected = {
        {"time_utc", std::string("2023-11-14T22:13:20Z")},
        {"time_s", int64_t{1700000000}},
        {"log_number", int64_t{2}},
        {"records", int64_t{300}},
        {"period_raw", int64_t{60}},
        {"length_raw", int64_t{74}},
        {"header_length_raw", int64_t{12}},
        {"avg", int64_t{1}},
        {"minmax", int64_t{1}},
        {"statuses", int64_t{3}},
        {"error_flag", int64_t{0}},
        {"flash_type", int64_t{2}},
    };
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(dataLogTimeRecord("inv dts", kTurbine, decodeDataLogInfo(r.view())).fields,
              (NamedValues{expected[0], expected[1]}));

    const NamedValues cut =
        dataLogInfoRecord("inv dptr", kTurbine, decodeDataLogInfo(r.cut(7).view())).fields;
    EXPECT_EQ(cut[2], (NamedValue{"log_number", int64_t{2}}));
    EXPECT_EQ(cut[3], (NamedValue{"records", nullptr}));
    EXPECT_EQ(cut.back(), (NamedValue{"flash_type", nullptr}));
}

// Every total by its unit, each logged quantity's minimum beside its maximum
// under its text name, the CRC last; a stamp past 2^31 s keeps its seconds
// and has no date.
TEST(InverterDataLogRecords, DataRecordPairsMinimumsWithMaximums) {
    const Record record = loggedDataRecord(
        "inv dlog", kTurbine, decodeLoggedData(dataRecord(1700000000, 0x80000000).view()));
    EXPECT_EQ(record.turbine, 101u);
    const NamedValues& f = record.fields;
    ASSERT_EQ(f.size(), 12u);
    EXPECT_EQ(f[0], (NamedValue{"entered_time_utc", std::string("2023-11-14T22:13:20Z")}));
    EXPECT_EQ(f[2], (NamedValue{"recorded_time_utc", nullptr}));
    EXPECT_EQ(f[3], (NamedValue{"recorded_time_s", int64_t{0x80000000}}));
    EXPECT_EQ(f[4], (NamedValue{"energy_total_wh", int64_t{123456}}));
    EXPECT_EQ(f[5], (NamedValue{"energy_day_wh", int64_t{789}}));
    EXPECT_EQ(f[6], (NamedValue{"turbine_run_s", int64_t{3600}}));
    EXPECT_EQ(f[9], (NamedValue{"samples", int64_t{60}}));
    const auto& logged = std::get<RecordEntries>(f[10].value);
    ASSERT_EQ(logged.size(), 10u);
    EXPECT_EQ(logged[0], (NamedValues{{"quantity", std::string("Pout")},
                                      {"min_raw", int64_t{1}},
                                      {"max_raw", int64_t{100}}}));
    EXPECT_EQ(logged[9], (NamedValues{{"quantity", std::string("LineFreq")},
                                      {"min_raw", int64_t{10}},
                                      {"max_raw", int64_t{109}}}));
    EXPECT_EQ(f[11], (NamedValue{"crc", int64_t{0xBEEF}}));

    // Cut inside the maximums: the minimums stand, the rest is null.
    const NamedValues cut =
        loggedDataRecord("inv ddm", kTurbine, decodeLoggedData(dataRecord(5, 6).cut(60).view()))
            .fields;
    const auto& partial = std::get<RecordEntries>(cut[10].value);
    EXPECT_EQ(partial[9][1], (NamedValue{"min_raw", int64_t{10}}));
    EXPECT_EQ(partial[3][2], (NamedValue{"max_raw", int64_t{103}}));
    EXPECT_EQ(partial[4][2], (NamedValue{"max_raw", nullptr}));
    EXPECT_EQ(cut[11], (NamedValue{"crc", nullptr}));
}

// Whole words only, as the text form counts them; the controller state words
// numbered from the reply's first word, the second word skipped.
TEST(InverterDataLogRecords, CountsAndStateWordsTakeWholeWords) {
    EXPECT_EQ(countListRecord("inv dpc", kTurbine,
                              decodeCountList(RecordBytes{bytes("01 00 ff ff 03")}.view()))
                  .fields,
              (NamedValues{{"counts",
                            RecordEntries{{{"value", int64_t{1}}}, {{"value", int64_t{65535}}}}}}));
    EXPECT_EQ(countListRecord("inv dpc", kTurbine, decodeCountList(RecordBytes{}.view())).fields,
              (NamedValues{{"counts", RecordEntries{}}}));

    const RecordBytes ics = RecordBytes{}.w16(7).w16(2).w16(300).w16(0xFFFF).cut(7);
    EXPECT_EQ(
        icsRecord("inv ics", kTurbine, decodeIcsValues(ics.view())).fields,
        (NamedValues{{"first_index", int64_t{7}},
                     {"values", RecordEntries{{{"index", int64_t{7}}, {"value", int64_t{300}}}}}}));
    EXPECT_EQ(textOf(ics, stateWords), "+ 7::\n\t 7:   300 ( 0x012c)\n");
}
