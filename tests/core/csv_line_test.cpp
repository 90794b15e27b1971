#include "core/csv_line.h"

#include <gtest/gtest.h>

TEST(CsvLine, QuotesOnlyFieldsThatNeedItAndDoublesTheirQuotes) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"", ""},
        {"240.5", "240.5"},
        {"no answer after 4 attempts", "no answer after 4 attempts"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(csvField(c.field), c.written) << c.field;
}

TEST(CsvLine, SeparatesWithCommasAndEndsWithCrLf) {
    EXPECT_EQ(csvLine({"2026-12-14T12:00:00Z", "1", "", "x,y"}),
              "2026-12-14T12:00:00Z,1,,\"x,y\"\r\n");
    EXPECT_EQ(csvLine({}), "\r\n");
}
