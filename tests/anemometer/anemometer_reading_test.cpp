#include "anemometer/anemometer_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex_bytes.h"

namespace {

struct Case {
    const char* name;
    const char* block;
    bool counts;
    char format;
    const char* expected;
};

TEST(AnemometerReading, PrintsEveryFormOfBothRecords) {
    const Case cases[] = {
        {"counts readable", "0a 00 01 00 02 00 03 00 00 00 05 00", true, 0,
         "anemo count: sample 10, time 10s\n  [    1,    2,    3,]\n"},
        {"counts machine", "0a 00 01 00 02 00 03 00 00 00 05 00", true, 'm',
         "+OK,data=n10+t10+v010002000300\n"},
        {"counts machine upper-case letter", "0a 00 01 00 02 00 03 00 00 00 05 00", true, 'M',
         "+OK,data=n10+t10+v010002000300\n"},
        {"counts other letter is readable", "0a 00 01 00 02 00 03 00 00 00 05 00", true, 'x',
         "anemo count: sample 10, time 10s\n  [    1,    2,    3,]\n"},
        {"values readable", "02 00 01 00 00 00 34 02 ab 07", false, 0,
         "anemo count: sample 2, time 86400s\n  [  564 [ab], 7;]\n"},
        {"values machine", "02 00 01 00 00 00 34 02 ab 07", false, 'm',
         "+OK,data==n2+t86400+vw3402ab07\n"},
        {"counts without samples", "07 00 00 00 01 00", true, 0,
         "anemo count: sample 7, time 2s\n  []\n"},
    };
    for (const Case& c : cases) {
        auto block = bytes(c.block);
        AnemometerReading r = c.counts ? decodeCounts(viewOf(block)) : decodeValues(viewOf(block));
        EXPECT_EQ((c.counts ? countsText : valuesText)(r, c.format), c.expected) << c.name;
    }
}

TEST(AnemometerReading, TimeCombinesDaysAndTwoSecondTicks) {
    // 3 days and 100 ticks: (100 + 3 * 43200) * 2 seconds
    auto block = bytes("00 00 03 00 64 00");
    EXPECT_EQ(decodeValues(viewOf(block)).timeSeconds, (100u + 3u * 43200u) * 2u);
    // the largest stamp still fits 32 bits without sign
    auto late = bytes("00 00 ff ff ff ff");
    EXPECT_EQ(decodeValues(viewOf(late)).timeSeconds, (65535u + 65535u * 43200u) * 2u);
}

TEST(AnemometerReading, FragmentsAreLeftOutAndShortBlocksAreReported) {
    // counts with an odd sample part: the lone byte is not a sample
    auto odd = bytes("02 00 01 00 09 00 00 00 00");
    AnemometerReading counts = decodeCounts(viewOf(odd));
    EXPECT_EQ(counts.data.length, 2u);
    EXPECT_EQ(countsText(counts, 'm'), "+OK,data=n2+t0+v0100\n");

    // values with 1.5 items: only the whole item is shown
    auto partial = bytes("01 00 00 00 00 00 0a 00 01 02 0b 00");
    AnemometerReading values = decodeValues(viewOf(partial));
    EXPECT_EQ(values.data.length, 4u);
    EXPECT_EQ(valuesText(values, 0), "anemo count: sample 1, time 0s\n  [   10 [01], 2;]\n");

    // shorter than the fixed fields: nothing is decoded, the command says so
    for (const char* shortBlock : {"", "05", "05 00 01 00 02"}) {
        auto b = bytes(shortBlock);
        AnemometerReading c = decodeCounts(viewOf(b));
        AnemometerReading v = decodeValues(viewOf(b));
        EXPECT_FALSE(c.complete);
        EXPECT_FALSE(v.complete);
        std::string expected =
            "- short anemometer block (" + std::to_string(b.size()) + " bytes)\n";
        EXPECT_EQ(countsText(c, 0), expected);
        EXPECT_EQ(valuesText(v, 'm'), expected);
    }
}

// The records hold the numbers of the text forms: whole samples and items only,
// and for a block too short for its fixed fields nulls and no entries.
TEST(AnemometerRecords, WholeSamplesAndItemsAndNullsForAShortBlock) {
    auto counts = bytes("0a 00 01 00 02 00 03 00 00 00 05 00");
    EXPECT_EQ(countsRecord("anem count", 3, decodeCounts(viewOf(counts))).fields,
              (NamedValues{{"sample_count", int64_t{10}},
                           {"time_s", int64_t{10}},
                           {"samples", RecordEntries{{{"count", int64_t{1}}},
                                                     {{"count", int64_t{2}}},
                                                     {{"count", int64_t{3}}}}}}));

    auto partial = bytes("01 00 03 00 64 00 34 02 ab 07 0b 00");
    EXPECT_EQ(valuesRecord("anem vals", 3, decodeValues(viewOf(partial))).fields,
              (NamedValues{{"sample_count", int64_t{1}},
                           {"time_s", int64_t{(100 + 3 * 43200) * 2}},
                           {"items", RecordEntries{{{"value_raw", int64_t{564}},
                                                    {"a", int64_t{0xab}},
                                                    {"b", int64_t{7}}}}}}));

    auto cut = bytes("05 00 01 00 02");
    EXPECT_EQ(countsRecord("anem count", 3, decodeCounts(viewOf(cut))).fields,
              (NamedValues{
                  {"sample_count", nullptr}, {"time_s", nullptr}, {"samples", RecordEntries{}}}));
    EXPECT_EQ(
        valuesRecord("anem vals", 3, decodeValues(viewOf(cut))).fields,
        (NamedValues{{"sample_count", nullptr}, {"time_s", nullptr}, {"items", RecordEntries{}}}));
}

}  // namespace
