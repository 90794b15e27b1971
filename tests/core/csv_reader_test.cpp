#include "core/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/csv_line.h"

namespace {

using Fields = std::vector<std::string>;

std::vector<Fields> fieldsOf(const CsvText& csv) {
    std::vector<Fields> rows;
    for (const CsvRecord& record : csv.records) rows.push_back(record.fields);
    return rows;
}

TEST(CsvReader, ReadsQuotedFieldsAndBothLineEnds) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Fields> records;
    } cases[] = {
        {"plain, CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"plain, LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"no line end at the end", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"empty fields", ",x,\r\n", {{"", "x", ""}}},
        {"comma in quotes", "\"a,b\",c\r\n", {{"a,b", "c"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\r\n", {{"say \"hi\"", "\""}}},
        {"CRLF in quotes", "\"two\r\nlines\",x\r\n", {{"two\r\nlines", "x"}}},
        {"empty quoted field", "\"\",1\r\n", {{"", "1"}}},
        {"quote inside an unquoted field", "5\" pipe,1\r\n", {{"5\" pipe", "1"}}},
        {"lone CR stays in the field", "a\rb,1\r\n", {{"a\rb", "1"}}},
        {"blank line", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        const CsvText csv = readCsvText(c.text);
        EXPECT_EQ(csv.outcome, CsvText::Outcome::Read) << c.name;
        EXPECT_EQ(fieldsOf(csv), c.records) << c.name;
    }
}

// A reason for a row names its line in the file: a line end inside quotes
// moves the next record's start down.
TEST(CsvReader, NumbersEachRecordByTheLineItStartsOn) {
    const CsvText csv = readCsvText("h1,h2\r\n\"x\r\ny\",1\r\nlast,2\n\nz,3");
    ASSERT_EQ(csv.records.size(), 5u);
    const size_t lines[] = {1, 2, 4, 5, 6};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(csv.records[i].line, lines[i]) << i;
}

TEST(CsvReader, RefusesAnOpenQuoteAndTextAfterAClosingQuoteNamingTheLine) {
    const struct {
        std::string text;
        CsvText::Outcome outcome;
        size_t line;
        size_t recordsBefore;
    } cases[] = {
        {"a,b\r\n1,\"open\r\nstill open", CsvText::Outcome::OpenQuote, 2, 1},
        {"a\r\n\"", CsvText::Outcome::OpenQuote, 2, 1},
        {"a,b\r\nc,d\r\n\"x\"y,1\r\n", CsvText::Outcome::TextAfterQuote, 3, 2},
        {"\"x\r\n\"z,1\r\n", CsvText::Outcome::TextAfterQuote, 1, 0},
    };
    for (const auto& c : cases) {
        const CsvText csv = readCsvText(c.text);
        EXPECT_EQ(csv.outcome, c.outcome) << c.text;
        EXPECT_EQ(csv.faultLine, c.line) << c.text;
        EXPECT_EQ(csv.records.size(), c.recordsBefore) << c.text;
        EXPECT_STRNE(csvFaultText(c.outcome), "");
    }
}

// Whatever csvLine writes reads back as the same fields.
TEST(CsvReader, ReadsBackWhatCsvLineWrites) {
    const std::vector<Fields> rows = {
        {"host_time", "turbine", "reason"},
        {"2026-12-14T12:00:00Z", "3", "no answer, \"4\" attempts\r\nthen\nnothing"},
        {"", ",", "\"\""},
    };
    std::string text;
    for (const Fields& row : rows) text += csvLine(row);
    const CsvText csv = readCsvText(text);
    EXPECT_EQ(csv.outcome, CsvText::Outcome::Read);
    EXPECT_EQ(fieldsOf(csv), rows);
}

}  // namespace
