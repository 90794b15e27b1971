#include "output/json_record_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace {

constexpr int64_t kNoon = 1797249600;  // 2026-12-14T12:00:00Z

Record oneField(RecordValue value) {
    Record record;
    record.command = "stat";
    record.turbine = 101;
    record.fields.push_back({"v", std::move(value)});
    return record;
}

// The text the writer gives the single field "v".
std::string fieldText(RecordValue value) {
    const std::string line = jsonRecordLine(oneField(std::move(value)), kNoon);
    const std::string key = "\"v\":";
    const size_t at = line.find(key);
    if (at == std::string::npos || line.back() != '}') return "<no field in " + line + ">";
    return line.substr(at + key.size(), line.size() - 1 - at - key.size());
}

TEST(JsonRecordWriter, CommonFieldsComeFirstThenTheRecordsInOrder) {
    Record record;
    record.command = "stat";
    record.turbine = 74565;
    record.fields = {{"power_w", int64_t{42}},
                     {"cpu1_temp_c", 25.0},
                     {"state", std::string("Running")},
                     {"event_value", nullptr},
                     {"enabled", true}};
    EXPECT_EQ(jsonRecordLine(record, kNoon),
              "{\"command\":\"stat\",\"turbine\":74565,\"host_time\":\"2026-12-14T12:00:00Z\","
              "\"ok\":true,\"power_w\":42,\"cpu1_temp_c\":25.0,\"state\":\"Running\","
              "\"event_value\":null,\"enabled\":true}");
}

TEST(JsonRecordWriter, AFailureCarriesItsReason) {
    EXPECT_EQ(
        jsonFailureLine(
            {"dsta", 0, "no answer from the inverter at radio 00000000-00000000 to request 0x0500"},
            kNoon),
        "{\"command\":\"dsta\",\"turbine\":0,\"host_time\":\"2026-12-14T12:00:00Z\","
        "\"ok\":false,\"reason\":\"no answer from the inverter at radio 00000000-00000000 to "
        "request 0x0500\"}");
    // What the failure knows of where it asked goes before the reason.
    EXPECT_EQ(jsonFailureLine({"watch", 0, "no answer", {{"node", int64_t{3}}}}, kNoon),
              "{\"command\":\"watch\",\"turbine\":0,\"host_time\":\"2026-12-14T12:00:00Z\","
              "\"ok\":false,\"node\":3,\"reason\":\"no answer\"}");
}

TEST(JsonRecordWriter, AwkwardTextIsEscapedAndStaysOneLine) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\path", R"("C:\\path")"},
        {"two\nlines\r", R"("two\nlines\r")"},
        {"tab\there", R"("tab\there")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"25 \u00B0C", "\"25 \u00B0C\""},                // UTF-8 passes as it is
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},  // not UTF-8: U+FFFD
        {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\""},        // a sequence cut short
    };
    for (const auto& c : cases) {
        const std::string text = fieldText(c.text);
        EXPECT_EQ(text, c.json);
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(JsonRecordWriter, DoublesAreShortestExactAndNeverInvalid) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {240.5, "240.5"},       {2401 / 10.0, "240.1"},
        {-3276.8, "-3276.8"},   {60.01, "60.01"},
        {25.0, "25.0"},         {0.0, "0.0"},
        {1e300, "1e+300"},      {-1.5e-7, "-1.5e-07"},
        {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldText(c.value), c.json) << c.value;
    EXPECT_EQ(fieldText(int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
    EXPECT_EQ(fieldText(int64_t{4294967295}), "4294967295");
}

TEST(JsonRecordWriter, EntriesBecomeAnArrayOfObjects) {
    RecordEntries events = {
        {{"code", int64_t{261}}, {"time_utc", std::string("2026-12-14T11:59:00Z")}},
        {{"code", int64_t{3}}, {"time_utc", nullptr}}};
    EXPECT_EQ(
        fieldText(events),
        "[{\"code\":261,\"time_utc\":\"2026-12-14T11:59:00Z\"},{\"code\":3,\"time_utc\":null}]");
    EXPECT_EQ(fieldText(RecordEntries{}), "[]");
}

TEST(JsonRecordWriter, IntegersBecomeAnArrayOfNumbers) {
    EXPECT_EQ(fieldText(RecordIntegers{2400, 65535, 0}), "[2400,65535,0]");
    EXPECT_EQ(fieldText(RecordIntegers{}), "[]");
}

// The writer puts each object on its own line, the host time read for each.
TEST(JsonRecordWriter, WritesOneParsableLinePerRecordOrFailure) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    JsonRecordWriter writer(out, [] { return kNoon; });
    writer.writeRecord(oneField(std::string("a\nb")));
    writer.writeFailure({"stat", 5, "no \"answer\""});
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);

    const size_t firstEnd = text.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    ASSERT_EQ(text.back(), '\n');
    const auto first = nlohmann::json::parse(text.substr(0, firstEnd));
    const auto second = nlohmann::json::parse(text.substr(firstEnd + 1));
    EXPECT_EQ(first["v"], "a\nb");
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(second["ok"], false);
    EXPECT_EQ(second["reason"], "no \"answer\"");
    EXPECT_EQ(second["turbine"], 5);
    EXPECT_EQ(second["host_time"], "2026-12-14T12:00:00Z");
}

// A line the device does not take is kept as lost, with the system's reason,
// until the interpreter asks; asking clears it.
TEST(JsonRecordWriter, ALineThatCannotBeWrittenIsKeptAsLost) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    JsonRecordWriter writer(full, [] { return kNoon; });
    EXPECT_FALSE(writer.takeLostOutput().lost);
    writer.writeRecord(oneField(int64_t{1}));
    writer.writeRecord(oneField(int64_t{2}));
    const RecordWriter::LostOutput lost = writer.takeLostOutput();
    EXPECT_TRUE(lost.lost);
    EXPECT_EQ(lost.error, ENOSPC);
    EXPECT_FALSE(writer.takeLostOutput().lost);
    std::fclose(full);

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    JsonRecordWriter fine(out, [] { return kNoon; });
    fine.writeFailure({"stat", 5, "no answer"});
    EXPECT_FALSE(fine.takeLostOutput().lost);
    std::fclose(out);
}

}  // namespace
