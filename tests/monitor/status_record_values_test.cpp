#include "monitor/status_record_values.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "monitor/status_views.h"
#include "status_fixture.h"

namespace {

// The value named `name`; fails the test when the record has no such field.
RecordValue valueOf(const Record& record, const std::string& name) {
    for (const NamedValue& field : record.fields) {
        if (field.name == name) return field.value;
    }
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

bool isNull(const RecordValue& value) {
    return std::holds_alternative<std::nullptr_t>(value);
}

TEST(StatusRecordValues, EveryFieldHasItsUnitsScaleAndSign) {
    const Record record = statusRecord("stat", sampleStatus(310).reply());
    EXPECT_EQ(record.command, "stat");
    EXPECT_EQ(record.turbine, 101u);
    struct Expected {
        const char* name;
        RecordValue value;
    };
    const Expected cases[] = {
        {"version", std::string("1.23")},
        {"op_version", std::string("3.10")},
        {"state", std::string("Running")},
        {"time_utc", std::string("1970-01-01T00:16:40Z")},
        {"energy_wh", int64_t{5}},
        {"input_v", 240.5},
        {"dc_v", 380.0},
        {"line1_v", 240.1},
        {"line2_v", 239.9},
        {"rise_v", 1.2},
        {"rpm_voltage_v", -3276.8},  // raw 0x8000 is the most negative value
        {"output_a", 5.23},
        {"power_w", int64_t{42}},
        {"power_request_w", int64_t{1600}},
        {"line_frequency_hz", 60.01},
        {"inverter_frequency_hz", 60.02},
        {"rpm", int64_t{250}},
        {"tip_speed_ratio", 6.5},
        {"peak_current_a", 12.34},
        {"cpu1_temp_c", 25.0},  // °C, not the DECI line's 77.0 °F
        {"cpu2_temp_c", 30.0},
        {"ambient_temp_c", 21.5},
        {"event_count", int64_t{3}},
        {"last_event", int64_t{0x0105}},
        {"event_value", int64_t{9}},
        {"turbine_event_bits", int64_t{0x0010}},
        {"grid_event_bits", int64_t{0x0005}},
        {"system_event_bits", int64_t{0x0100}},
        {"security_level", int64_t{2}},
        {"timer", int64_t{42}},
    };
    for (const Expected& c : cases) EXPECT_EQ(valueOf(record, c.name), c.value) << c.name;
}

// The versions are the texts the views print, zeros and all: the field
// table's header and the events view's "v4.12".
TEST(StatusRecordValues, VersionsAreTheTextsTheViewsPrint) {
    const struct {
        uint16_t version, op;
        const char* versionText;
        const char* opText;
    } cases[] = {
        {412, 310, "4.12", "3.10"},
        {400, 300, "4.00", "3.00"},
        {5, 290, "0.05", "2.90"},
        {65535, 1001, "655.35", "10.01"},
    };
    for (const auto& c : cases) {
        StatusFixture s = sampleStatus(c.op);
        s.word16(0, c.version);
        const Record record = statusRecord("stat", s.reply());
        EXPECT_EQ(valueOf(record, "version"), RecordValue{std::string(c.versionText)});
        EXPECT_EQ(valueOf(record, "op_version"), RecordValue{std::string(c.opText)});
        const std::string table = statusViewText('a', s.reply());
        EXPECT_NE(table.find(std::string("( v ") + c.versionText + ", op " + c.opText + " )"),
                  std::string::npos)
            << table;
        const std::string events = statusViewText('e', s.reply());
        EXPECT_NE(events.find(std::string(" v") + c.versionText + " "), std::string::npos)
            << events;
    }
    // A reply too short for its version words has none.
    StatusFixture empty(1);
    EXPECT_TRUE(isNull(valueOf(statusRecord("stat", empty.reply()), "version")));
    EXPECT_TRUE(isNull(valueOf(statusRecord("stat", empty.reply()), "op_version")));
}

// Before op version 3.00 there is no ev_value and the event bits start two
// bytes earlier: the record still names ev_value (null) and reads the bits
// where that version keeps them.
TEST(StatusRecordValues, AnOldOpVersionHasNoEventValueAndItsOwnEventBits) {
    const Record record = statusRecord("dsta", sampleStatus(290).reply());
    EXPECT_TRUE(isNull(valueOf(record, "event_value")));
    EXPECT_EQ(valueOf(record, "turbine_event_bits"), RecordValue{int64_t{0x0010}});
    EXPECT_EQ(valueOf(record, "system_event_bits"), RecordValue{int64_t{0x0100}});
    EXPECT_EQ(valueOf(record, "state"), RecordValue{std::string("Running")});
    EXPECT_EQ(valueOf(record, "timer"), RecordValue{int64_t{42}});
}

TEST(StatusRecordValues, BelowZeroAndBeyondTheDateRange) {
    StatusFixture s = sampleStatus(310);
    s.word16(52, 0xFF38);      // -20.0 °C
    s.word16(12, 0xFFFF);      // -0.1 V
    s.word32(4, 0x80000000u);  // 2^31 s: no date in the inverter's range
    s.word32(8, 0xFFFFFFFFu);  // energy is unsigned
    const Record record = statusRecord("stat", s.reply());
    EXPECT_EQ(valueOf(record, "cpu1_temp_c"), RecordValue{-20.0});
    EXPECT_EQ(valueOf(record, "input_v"), RecordValue{-0.1});
    EXPECT_TRUE(isNull(valueOf(record, "time_utc")));
    EXPECT_EQ(valueOf(record, "energy_wh"), RecordValue{int64_t{0xFFFFFFFF}});

    s.word32(4, 0x7FFFFFFFu);
    EXPECT_EQ(valueOf(statusRecord("stat", s.reply()), "time_utc"),
              RecordValue{std::string("2038-01-19T03:14:07Z")});
}

// A short reply keeps every name; what it does not hold is null, from the
// first field that does not fit on.
TEST(StatusRecordValues, AShortReplyNamesEveryFieldAndNullsWhatItLacks) {
    const size_t full = statusRecord("stat", sampleStatus(310).reply()).fields.size();
    StatusFixture s = sampleStatus(310);
    s.payload.resize(53);  // t_cpu1 at 52 has one of its two bytes
    const Record cut = statusRecord("stat", s.reply());
    EXPECT_EQ(cut.fields.size(), full);
    EXPECT_EQ(valueOf(cut, "peak_current_a"), RecordValue{12.34});
    for (const char* name : {"cpu1_temp_c", "ambient_temp_c", "event_value", "timer", "state"})
        EXPECT_TRUE(isNull(valueOf(cut, name))) << name;

    s.payload.resize(1);
    const Record tiny = statusRecord("stat", s.reply());
    EXPECT_EQ(tiny.fields.size(), full);
    for (const NamedValue& field : tiny.fields) EXPECT_TRUE(isNull(field.value)) << field.name;
}

}  // namespace
