#include "setpoints/setpoint_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_word.h"
#include "setpoints/setpoint_table_names.h"

namespace {

std::string textOf(const SetpointTable& table, bool show) {
    return show ? table.shownText() : table.fileLineText();
}

// An answer: t, len, then the given elements.
std::vector<uint32_t> answer(uint32_t t, uint32_t len, std::vector<uint32_t> elements) {
    // len is stored as given, not derived from elements, so a caller must keep the two in
    // agreement.
    std::vector<uint32_t> words = {t, len};
    words.insert(words.end(), elements.begin(), elements.end());
    return words;
}

std::vector<uint32_t> counting(uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

}  // namespace

// A selector matches once enough leading characters are there, and extra ones do no harm: "own",
// "owne" and "ownership" give 0, while "ow" is too short and gives -1.
TEST(SetpointTableIndex, SelectorWordsPickTheirTableAndNothingElse) {
    const struct {
        const char* word;
        int table;
    } cases[] = {
        {"O", 0},
        {"own", 0},
        {"owne", 0},
        {"ownership", 0},
        {"I", 1},
        {"inst", 1},
        {"installer", 1},
        {"T", 2},
        {"tech", 2},
        {"G", 3},
        {"grid", 3},
        {"C", 4},
        {"calibrate", 4},
        {"F", 5},
        {"factory", 5},
        {"P", 6},
        {"apow", 6},
        {"S", 7},
        {"ascale", 7},
        {"X", 8},
        {"ashift", 8},
        {"amax", 9},
        {"amaximum", 9},
        // one-letter selectors are exact capitals, "own" is exact; a shown
        // name or a selector in another case picks its table as typed
        {"o", -1},
        {"Ow", -1},
        {"ow", -1},
        {"OI", -1},
        {"g", -1},
        {"Z", -1},
        {"z", -1},
        {"", -1},
        {"all", -1},
        {"ama", -1},
        {"\xff", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setpointTableIndex(c.word), c.table) << '"' << c.word << '"';
        // Both routes into the lookup must agree for these words, the plain text and the result of
        // commandWord.
        EXPECT_EQ(setpointTableIndex(commandWord(c.word)), c.table) << '"' << c.word << '"';
    }
    // As typed, but not as a command word: names and selectors in another case.
    const struct {
        const char* word;
        int table;
    } typed[] = {{"Owner", 0}, {"OWN", 0},   {"Grid", 3}, {"GRID", 3}, {"tsr", 7},
                 {"XDC", 8},   {"Power", 6}, {"Gr", -1},  {"AMAX", 9}};
    for (const auto& c : typed) {
        EXPECT_EQ(setpointTableIndex(c.word), c.table) << '"' << c.word << '"';
    }
    // A null word counts as unknown instead of being dereferenced; the cast gives it the same type
    // as the plain words above.
    EXPECT_EQ(setpointTableIndex(static_cast<const char*>(nullptr)), -1);
}

TEST(SetpointTableIndex, NamesAndLettersOfTheNamedTables) {
    const char* names[] = {"Owner",   "Installer", "Tech", "Grid", "Calibration",
                           "Factory", "Power",     "TSR",  "XDC"};
    for (int n = 0; n < 9; ++n) EXPECT_STREQ(setpointTableName(n), names[n]);
    std::string letters;
    for (int n = 0; n < 9; ++n) letters += setpointTableLetter(n);
    // The position in this string is the table number, so reordering the letters would send a
    // file's lines to other tables.
    EXPECT_EQ(letters, "OITGCFPSX");
    // Every letter selects its own table again, as a configuration file does.
    for (int n = 0; n < 9; ++n) {
        const char word[2] = {setpointTableLetter(n), '\0'};
        EXPECT_EQ(setpointTableIndex(word), n);
    }
}

TEST(SetpointTableIndex, NumbersWithoutANameNeverReadPastTheTable) {
    // 9 is the highest number with a name, though it has no selecting letter; the numbers below
    // lie on both sides of the range.
    EXPECT_STREQ(setpointTableName(9), "amax");
    for (int n : {-1, 10, 1000}) {
        EXPECT_STREQ(setpointTableName(n), "?");
        EXPECT_EQ(setpointTableLetter(n), '?');
    }
    // The letters used for table 9 and for unknown numbers name no table, so
    // their print lines never load into another table.
    for (int n : {9, 10}) {
        const char word[2] = {setpointTableLetter(n), '\0'};
        EXPECT_EQ(setpointTableIndex(word), -1);
    }
}

TEST(SetpointTableRecord, LengthIsLimitedTo100AndToTheWordsReceived) {
    const struct {
        uint32_t declared;
        size_t count;
        // The smallest of the declared length, the words left after the two leading ones, and 100.
        // With 250 declared and 100 words received, 98 elements remain; with 5 declared and 4
        // received, 2 remain.
        int32_t len;
    } cases[] = {
        {250, 100, 98}, {20, 60, 20}, {150, 102, 100}, {100, 102, 100}, {5, 4, 2}, {0, 10, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> words = {7, c.declared};
        for (size_t i = 2; i < c.count; ++i) words.push_back(static_cast<uint32_t>(i * 3));
        const SetpointTable table(4, words.data(), words.size());
        EXPECT_EQ(table.len, c.len) << c.declared << " of " << c.count;
        EXPECT_EQ(table.id, 4);
        EXPECT_EQ(table.t, 7u);
        // Word i holds i * 3 and elements start at word 2, so values[0] must be 6; an offset error
        // would show here.
        for (int32_t i = 0; i < table.len; ++i) EXPECT_EQ(table.values[i], (i + 2) * 3u);
    }
}

TEST(SetpointTableRecord, AnAnswerOfFewerThanTwoWordsGivesAnEmptyTable) {
    const uint32_t one[] = {9};
    for (size_t count : {0u, 1u}) {
        const SetpointTable table(3, one, count);
        EXPECT_EQ(table.id, 3);
        EXPECT_EQ(table.t, 0u);
        EXPECT_EQ(table.len, 0);
        EXPECT_EQ(textOf(table, false), "G,0,\n");
    }
    const SetpointTable none(1, nullptr, 5);
    EXPECT_EQ(none.len, 0);
}

TEST(SetpointTableShow, HeadingThenTenValuesALine) {
    const auto grid = answer(2, 12, {2400, 2112, 2640, 5950, 6050, 0, 1, 22, 333, 4444, 65535, 7});
    EXPECT_EQ(textOf(SetpointTable(3, grid.data(), grid.size()), true),
              "TABLE: 0003 Grid: ( t 2, len 12 )\n"
              "  :  2400,  2112,  2640,  5950,  6050,     0,     1,    22,   333,  4444, \n"
              "  : 65535,     7, \n");

    const auto ten = answer(0, 10, counting(10));
    EXPECT_EQ(textOf(SetpointTable(0, ten.data(), ten.size()), true),
              "TABLE: 0000 Owner: ( t 0, len 10 )\n"
              "  :     1,     2,     3,     4,     5,     6,     7,     8,     9,    10, \n");

    const auto eleven = answer(5, 11, counting(11));
    EXPECT_EQ(textOf(SetpointTable(1, eleven.data(), eleven.size()), true),
              "TABLE: 0001 Installer: ( t 5, len 11 )\n"
              "  :     1,     2,     3,     4,     5,     6,     7,     8,     9,    10, \n"
              "  :    11, \n");

    const auto empty = answer(3, 0, {});
    EXPECT_EQ(textOf(SetpointTable(8, empty.data(), empty.size()), true),
              "TABLE: 0008 XDC: ( t 3, len 0 )\n");
    EXPECT_EQ(textOf(SetpointTable(9, empty.data(), empty.size()), true),
              "TABLE: 0009 amax: ( t 3, len 0 )\n");
}

TEST(SetpointTablePrint, LetterCountAndValuesEachFollowedByAComma) {
    const auto owner = answer(0, 3, {10, 20, 30});
    EXPECT_EQ(textOf(SetpointTable(0, owner.data(), owner.size()), false), "O,3,10,20,30,\n");
    const auto negative = answer(0, 2, {65535, 65531});
    EXPECT_EQ(textOf(SetpointTable(4, negative.data(), negative.size()), false),
              "C,2,65535,65531,\n");
    const auto empty = answer(0, 0, {});
    EXPECT_EQ(textOf(SetpointTable(0, empty.data(), empty.size()), false), "O,0,\n");
    // Table 9 has no letter: its line reads as a comment in a configuration file.
    const auto maxima = answer(9, 2, {9000, 9500});
    EXPECT_EQ(textOf(SetpointTable(9, maxima.data(), maxima.size()), false), ";,2,9000,9500,\n");
}
