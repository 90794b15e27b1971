#include "monitor/inverter_records.h"

#include <gtest/gtest.h>

#include "status_fixture.h"
#include "support/hex_bytes.h"

namespace {

// A record payload written field by field, little-endian.
struct Record {
    std::vector<uint8_t> bytes;
    Record& w16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Record& w32(uint32_t v) {
        return w16(static_cast<uint16_t>(v & 0xFFFF)).w16(static_cast<uint16_t>(v >> 16));
    }
    Record& cut(size_t n) {
        bytes.resize(n);
        return *this;
    }
    InverterReply reply() const { return InverterReply{101, viewOf(bytes)}; }
};

template <typename Print>
std::string printed(const Record& record, Print print) {
    const InverterReply reply = record.reply();
    return stdoutOf([&] { print(reply); });
}

// Event entry: time, fraction, code, data1..3, tag.
Record& entry(Record& r, uint32_t time, uint16_t fraction, uint16_t code, uint16_t d1, uint16_t d2,
              uint16_t d3, uint16_t tag) {
    return r.w32(time).w16(fraction).w16(code).w16(d1).w16(d2).w16(d3).w16(tag);
}

Record eventListHeader() {
    return Record{}.w16(7).w16(2).w32(1000).w16(5).w16(1);
}

Record dataRecord(uint32_t entered, uint32_t recorded) {
    Record r;
    r.w32(entered).w32(recorded).w32(123456).w32(789).w32(3600).w32(7200).w32(99999).w32(60);
    for (uint16_t i = 1; i <= 10; ++i) r.w16(i);     // minimums 1..10
    for (uint16_t i = 100; i <= 109; ++i) r.w16(i);  // maximums 100..109
    return r.w16(0xBEEF);
}

Record infoRecord(uint16_t tables, std::initializer_list<uint16_t> crcs) {
    Record r;
    r.w16(1).w16(2).w16(3).w16(4).w16(5).w32(100000).w16(7).w16(8).w16(tables);
    for (uint16_t c : crcs) r.w16(c);
    return r;
}

// The CRC part of an information line, from its opening parenthesis.
std::string crcList(const std::string& line) {
    return line.substr(line.find("vals (") + 5);
}

void readable(const InverterReply& r) {
    printEventList(r, false);
}
void lineForm(const InverterReply& r) {
    printEventList(r, true);
}
void versions(const InverterReply& r) {
    printVersions(r, VersionForm::ApplicationAndBootloader);
}
void application(const InverterReply& r) {
    printVersions(r, VersionForm::Application);
}
void bootloader(const InverterReply& r) {
    printVersions(r, VersionForm::Bootloader);
}

}  // namespace

TEST(InverterRecords, RippleInBothForms) {
    const Record ripple{bytes("00 01 02 00 03 00 04 00")};
    EXPECT_EQ(printed(ripple, printRipple),
              "VinMinSave: 256\nVinMaxSave: 2\nVinRipplePercent: 3\nRippleTripCount: 4\n");
    EXPECT_EQ(printed(ripple, printRippleLine), "+OK,256,2,3,4\n");
}

// A field that the payload does not hold entirely prints "-", never a value
// read from past the end.
TEST(InverterRecords, ShortPayloadShowsMissingFieldsAsDash) {
    const Record ripple{bytes("00 01 02")};
    EXPECT_EQ(printed(ripple, printRipple),
              "VinMinSave: 256\nVinMaxSave: -\nVinRipplePercent: -\nRippleTripCount: -\n");
    EXPECT_EQ(printed(ripple, printRippleLine), "+OK,256,-,-,-\n");
    EXPECT_EQ(printed(Record{bytes("40 e2 01")}, printDataLogTime), "+OK,-\n");

    std::string line = "+OK,0,";
    for (int i = 0; i < 26; ++i) line += "-,";
    EXPECT_EQ(printed(dataRecord(0, 0).cut(10), printDataRecordLine), line + "-\n");
}

TEST(InverterRecords, SingleEvent) {
    Record r;
    entry(r.w16(3), 1000, 5, 12, 0x000A, 0x00FF, 0x1234, 77);
    EXPECT_EQ(printed(r, printEvent), "+OK,3,t 1000.5, ev 12 : ( 000a 00ff 1234), 77\n");
}

TEST(InverterRecords, EventListWithOnlyItsHeaderPrintsTheHeaderLine) {
    EXPECT_EQ(printed(eventListHeader(), readable), "+OK,7, h 2, t 1000.5, start 1\n");
    EXPECT_EQ(printed(eventListHeader(), lineForm), "+OK,7,2,1000,5,1\n");
}

// The entry tag is an entry's last word, so a partial last entry never has it.
TEST(InverterRecords, EventListEntriesAndAPartialLastEntry) {
    Record r = eventListHeader();
    entry(r, 1000, 5, 12, 0x000A, 0x00FF, 0x1234, 77);
    entry(r, 2000, 6, 13, 1, 2, 3, 78);
    r.cut(12 + 16 + 6);
    EXPECT_EQ(printed(r, readable),
              "+OK,7, h 2, t 1000.5, start 1\n"
              "+OK,77,t 1000.5, ev 12 : ( 000a 00ff 1234)\n"
              "+OK,-,t 2000.6, ev - : ( - - -)\n");
    EXPECT_EQ(printed(r, lineForm),
              "+OK,7,2,1000,5,1\n"
              "+OK,77,1000,5,12,000a,00ff,1234\n"
              "+OK,-,2000,6,-,-,-,-\n");
    r.cut(12 + 16 + 1);
    EXPECT_EQ(printed(r, lineForm),
              "+OK,7,2,1000,5,1\n"
              "+OK,77,1000,5,12,000a,00ff,1234\n"
              "+OK,-,-,-,-,-,-,-\n");
}

TEST(InverterRecords, DataLogDescriptor) {
    Record r;
    r.w32(1700000000).w16(2).w16(300).w16(60).w16(74).w16(12).w16(1).w16(1).w16(3).w16(0).w16(2);
    EXPECT_EQ(printed(r, printDataLogInfo),
              "+OK, data log t 1700000000 lognumber 2, records 300, period 60, length 74, "
              "header_length 12, avg 1, minmax 1, statuses, 3, errorflag 0, flashtype 2\n");
    EXPECT_EQ(printed(r, printDataLogTime), "+OK,1700000000\n");
}

TEST(InverterRecords, DataRecordVerboseFormWithZeroTimestamps) {
    EXPECT_EQ(printed(dataRecord(0, 0), printDataRecord),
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
    const std::string text = printed(dataRecord(1700000000, 0x80000000), printDataRecord);
    EXPECT_EQ(text.substr(0, text.find("Acc Whr")),
              "Timestamp entered (utime): 1700000000\n"
              "Timestamp entered: 2023-11-14 22:13:20\n"
              "\n"
              "Timestamp recorded (utime): -2147483648\n"
              "Timestamp recorded: 2147483648 s (out of date range)\n"
              "\n");
}

TEST(InverterRecords, DataRecordLineFormLeavesOutTheEnteredStamp) {
    EXPECT_EQ(printed(dataRecord(5, 6), printDataRecordLine),
              "+OK,6,123456,789,3600,7200,99999,60,1,2,3,4,5,6,7,8,9,10,"
              "100,101,102,103,104,105,106,107,108,109,48879\n");
}

TEST(InverterRecords, CountListPrintsWholeWords) {
    EXPECT_EQ(printed(Record{}, printCountList), "+OK,-\n");
    EXPECT_EQ(printed(Record{bytes("01 00 ff ff 03")}, printCountList), "+OK,1,65535,-\n");
}

TEST(InverterRecords, InformationRecordWithTwoTables) {
    const Record info = infoRecord(2, {0x1234, 0x5678});
    EXPECT_EQ(printed(info, printInfo),
              "+OK, inv v 1.02.03, device_key 4, app_type 5, app_loadtime 100000, bl v 7, "
              "flash_type 8, # sp tbls 2, sp crc vals ( 4660 22136 )\n");
    EXPECT_EQ(printed(info, printSetpointChecksum), "+OK,17484\n");  // 0x1234 ^ 0x5678
    EXPECT_EQ(printed(info, versions), "+OK,1.02.03,7\n");
    EXPECT_EQ(printed(info, application), "+OK,1.02.03\n");
    EXPECT_EQ(printed(info, bootloader), "+OK,7\n");
}

TEST(InverterRecords, InformationRecordKeepsNineCrcsAndChecksumsSix) {
    const Record many = infoRecord(12, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048});
    EXPECT_EQ(crcList(printed(many, printInfo)), "( 1 2 4 8 16 32 64 128 256 )\n");
    EXPECT_EQ(printed(many, printSetpointChecksum), "+OK,63\n");

    // Three tables announced, one CRC delivered: the missing two count as 0.
    const Record short3 = infoRecord(3, {0x1234});
    EXPECT_EQ(crcList(printed(short3, printInfo)), "( 4660 - - )\n");
    EXPECT_EQ(printed(short3, printSetpointChecksum), "+OK,4660\n");

    const Record none = infoRecord(0, {0x1234});
    EXPECT_EQ(crcList(printed(none, printInfo)), "( )\n");
    EXPECT_EQ(printed(none, printSetpointChecksum), "+OK,0\n");
}

TEST(InverterRecords, InformationRecordCutShort) {
    const Record cut = infoRecord(2, {1, 2}).cut(5);
    EXPECT_EQ(printed(cut, printInfo),
              "+OK, inv v 1.02.-, device_key -, app_type -, app_loadtime -, bl v -, "
              "flash_type -, # sp tbls -, sp crc vals ( )\n");
    EXPECT_EQ(printed(cut, versions), "+OK,1.02.-,-\n");
}
