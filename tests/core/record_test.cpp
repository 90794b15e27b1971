#include "core/record.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The shortest text that reads back as the value: what the JSON writer puts
// on the line.
std::string shortestText(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The printf text without the zeros after its last significant decimal.
std::string withoutTrailingZeros(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

TEST(PrintedValue, RoundsWhereTheTextFormRoundsAndKeepsWholeNumbersWhole) {
    const struct {
        double value;
        int decimals;
        RecordValue expected;
    } cases[] = {
        {49.951708000000004, 2, 49.95},
        {38.355, 0, int64_t{38}},
        {38.5, 0, int64_t{38}},  // printf's tie goes to the even neighbour
        {39.5, 0, int64_t{40}},
        {0.1 + 0.2, 1, 0.3},
        {2.675, 2, 2.67},  // 2.675 is just below itself in binary, and printf says 2.67
        {1234.5678, 1, 1234.6},
        {-7.25, 1, -7.2},
        {60.0, 2, 60.0},
        {-0.4, 0, int64_t{0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printedValue(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

// The property the records rely on: the value written carries exactly the
// digits the text form printed, for every magnitude a reading or a timing has.
TEST(PrintedValue, ItsShortestFormIsThePrintedText) {
    for (int decimals = 1; decimals <= 3; ++decimals) {
        for (int i = 0; i < 20000; ++i) {
            const double value = i * 0.0731 + i * i * 1e-4;
            char printed[64];
            std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
            const RecordValue got = printedValue(value, decimals);
            ASSERT_TRUE(std::holds_alternative<double>(got)) << printed;
            EXPECT_EQ(shortestText(std::get<double>(got)), withoutTrailingZeros(printed))
                << value << " " << decimals;
        }
    }
}

TEST(PrintedValue, AValueThatIsNotFiniteStaysForTheWriterToRefuse) {
    EXPECT_TRUE(std::isnan(std::get<double>(printedValue(std::nan(""), 1))));
    const double infinite = std::numeric_limits<double>::infinity();
    EXPECT_EQ(printedValue(infinite, 0), RecordValue(infinite));
}
