#include "setpoints/setpoint_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The accepted lines in print form, "G,2,7,8," each.
std::vector<std::string> printed(const SetpointFileText& file) {
    std::vector<std::string> out;
    for (const SetpointFileLine& line : file.lines) out.push_back(setpointFileLineText(line));
    return out;
}

}  // namespace

TEST(SetpointFile, ReadsTableLinesAndComments) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"G,3,1,2,3,\n", {"G,3,1,2,3,"}},
        // blanks separate fields too; the first character names the table
        {"Grid 2 7 8\n", {"G,2,7,8,"}},
        {"  Owner, 2,\t11 , 12\r\n", {"O,2,11,12,"}},
        // values as their low 16 bits; values after the count are not read
        {"C,2,-5,70000\n", {"C,2,65531,4464,"}},
        {"S,1,3,4,5\n", {"S,1,3,"}},
        {"F,0,\n", {"F,0,"}},
        // comments, blank lines, table 9's print line, CR LF, no last line end
        {"; backup\r\n\r\n \t\n;,2,9000,9500,\r\nO,1,5\r\nI,1,-1", {"O,1,5,", "I,1,65535,"}},
        // a line of exactly 1023 characters
        {"X,1,4" + std::string(1018, ' ') + "\n", {"X,1,4,"}},
    };
    for (const auto& c : cases) {
        const SetpointFileText file = parseSetpointFile(c.text);
        EXPECT_TRUE(file.accepted()) << c.text << file.refusalText();
        EXPECT_EQ(printed(file), c.lines) << c.text;
    }
    const SetpointFileText numbered = parseSetpointFile("; note\n\nG,1,5\nO,1,6\n");
    ASSERT_EQ(numbered.lines.size(), 2u);
    EXPECT_EQ(numbered.lines[0].lineNumber, 3);
    EXPECT_EQ(numbered.lines[1].lineNumber, 4);
}

// A file that is not exactly a table file is refused whole, naming the first
// line that is not and why; no line of it is kept.
TEST(SetpointFile, RefusesTheWholeFileAtTheFirstLineThatIsNotATableLine) {
    const std::string notATableLine =
        " (a table line starts with its letter, O I T G C F P S or X; a comment with ';')";
    const struct {
        std::string text;
        std::string refusal;
    } cases[] = {
        // a console prompt in front of a record, other text, a lower-case letter
        {"O,1,5\n% O,12,1,2\n",
         "line 2: text other than a table line or a comment: it starts with '%'" + notATableLine},
        {"Turbine backup\n", "line 1: table T count 'backup' is not a whole number from 0 to 100"},
        {"g,1,5\n",
         "line 1: text other than a table line or a comment: it starts with 'g'" + notATableLine},
        {",1,5\n",
         "line 1: text other than a table line or a comment: it starts with ','" + notATableLine},
        // counts and values
        {"G,20,2400,2112\n", "line 1: table G count 20 but the line holds 2 values"},
        {"G,2,2400\n", "line 1: table G count 2 but the line holds 1 value"},
        {"O\n", "line 1: table O has no element count"},
        {"O, \r\n", "line 1: table O has no element count"},
        {"P,-3,1,2\n", "line 1: table P count '-3' is not a whole number from 0 to 100"},
        {"F,101\n", "line 1: table F count '101' is not a whole number from 0 to 100"},
        {"T,2,12abc,9\n", "line 1: table T element 0 value '12abc' is not a whole number"},
        {"T,2,1,,2\n", "line 1: table T element 1 value '' is not a whole number"},
        // bytes and line ends
        {"O,1,5\nG,2,24\0000,1\n"s, "line 2: holds a NUL byte"},
        {"G,1,5\rO,1,7\r",
         "line 1: holds a carriage return that ends no line (CR-only line ends; CR LF and LF "
         "are read)"},
        {"G,1,5\r\r\n",
         "line 1: holds a carriage return that ends no line (CR-only line ends; CR LF and LF "
         "are read)"},
        {"; " + std::string(1022, 'x') + "O,2,7,7,\n",
         "line 1: is 1032 characters long; a line holds at most 1023"},
    };
    for (const auto& c : cases) {
        const SetpointFileText file = parseSetpointFile(c.text);
        EXPECT_FALSE(file.accepted()) << c.text;
        EXPECT_TRUE(file.lines.empty()) << c.text;
        EXPECT_EQ(file.refusalText(), c.refusal) << c.text;
    }
}
