#include "plot/gnuplot_script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(GnuplotScript, QuotesTextSoNothingInItIsGnuplotSyntax) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"site.csv: power_w, rpm", "'site.csv: power_w, rpm'"},
        {"", "''"},
        {"a'b; system \"touch /tmp/x\"", "'a''b; system \"touch /tmp/x\"'"},
        {"'", "''''"},
        // Inside single quotes backquotes, @macros and backslashes are text.
        {"`touch /tmp/x` @m \\", "'`touch /tmp/x` @m \\'"},
        // A line end would end the command: the rest would run as the next.
        {"a\nsystem 'touch /tmp/x'", "'a system ''touch /tmp/x'''"},
        {"tab\there\r", "'tab here '"},
        {"°C", "'°C'"},
    };
    for (const auto& c : cases) EXPECT_EQ(gnuplotQuoted(c.text), c.quoted) << c.text;
}

TEST(GnuplotScript, TakesTheUnitFromTheColumnNamesSuffix) {
    const struct {
        const char* field;
        const char* unit;
    } cases[] = {
        {"power_w", "W"},  {"energy_wh", "Wh"},     {"line1_v", "V"},
        {"output_a", "A"}, {"cpu1_temp_c", "°C"},   {"line_frequency_hz", "Hz"},
        {"rpm", "rpm"},    {"tip_speed_ratio", ""}, {"wind_raw", ""},
        {"state", ""},     {"power_wx", ""},        {"w", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(unitOfField(c.field), c.unit) << c.field;
}

SeriesPoint at(int64_t time, double value) {
    return SeriesPoint{time, value};
}
SeriesPoint gapAt(int64_t time) {
    return SeriesPoint{time, {}};
}

// Two turbines, two fields; turbine 2 failed its second and third polls.
LoggedSeries twoTurbines(const std::string& field, const std::string& turbine) {
    LoggedSeries series;
    series.firstTime = 1000;
    series.lastTime = 1020;
    series.fields = {
        {field,
         {{"1", {at(1000, 10), at(1010, 11.5), at(1020, 12)}},
          {turbine, {at(1000, 20), gapAt(1010), gapAt(1015), at(1020, 1e-3)}}}},
        {"rpm", {{"1", {at(1000, 200)}}, {turbine, {at(1000, 210)}}}},
    };
    return series;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line with every single-quoted string taken out (a doubled quote inside
// one is part of it).
std::string outsideQuotes(const std::string& line) {
    std::string kept;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\'') {
            if (!quoted) kept += line[i];
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '\'') {
            ++i;
        } else {
            quoted = !quoted;
            if (!quoted) kept += "''";
        }
    }
    return kept;
}

// The data goes as numbers, one point a line, and a failed poll (or several
// in a row) as one blank line, which gnuplot draws no line across.
TEST(GnuplotScript, WritesEachSeriesAsADataBlockWithABlankLineForAGap) {
    const std::string script =
        gnuplotScript(PlotPicture{ImageFormat::Png, 800, 500, "t"}, twoTurbines("power_w", "2"));
    EXPECT_NE(script.find("$f0t0 << EOD\n1000 10\n1010 11.5\n1020 12\nEOD\n"), std::string::npos)
        << script;
    EXPECT_NE(script.find("$f0t1 << EOD\n1000 20\n\n1020 0.001\nEOD\n"), std::string::npos)
        << script;
    EXPECT_NE(script.find("set terminal pngcairo size 800,500 noenhanced"), std::string::npos);
    EXPECT_NE(script.find("set multiplot layout 2,1 title 't'\n"), std::string::npos);
    EXPECT_NE(script.find("set ylabel 'power_w (W)'\n"), std::string::npos);
    EXPECT_NE(script.find("set ylabel 'rpm'\n"), std::string::npos);
    // No output file: the image comes on gnuplot's standard output.
    EXPECT_EQ(script.find("set output"), std::string::npos);
    const std::string svg =
        gnuplotScript(PlotPicture{ImageFormat::Svg, 640, 480, "t"}, twoTurbines("power_w", "2"));
    EXPECT_NE(svg.find("set terminal svg size 640,480 noenhanced"), std::string::npos);
    // Lines are named by turbine; the anemometer's row of watch --anemometer by itself.
    EXPECT_NE(script.find("title 'turbine 2'"), std::string::npos);
    const std::string wind = gnuplotScript(PlotPicture{ImageFormat::Png, 800, 500, "t"},
                                           twoTurbines("power_w", "anemometer"));
    EXPECT_NE(wind.find("title 'anemometer'"), std::string::npos) << wind;
}

// Names from the CSV file and its title reach the script only inside quotes:
// with every quoted string taken out, the script of hostile names is the
// script of plain ones, line for line.
TEST(GnuplotScript, HostileNamesChangeNothingOutsideTheirQuotes) {
    const std::string hostile = "a'b; system \"touch /tmp/x\"\nsystem 'touch /tmp/y' `id` @x";
    const std::string plain =
        gnuplotScript(PlotPicture{ImageFormat::Png, 1000, 600, "site.csv: power_w, rpm"},
                      twoTurbines("power_w", "2"));
    const std::string attacked =
        gnuplotScript(PlotPicture{ImageFormat::Png, 1000, 600, hostile + ".csv: " + hostile},
                      twoTurbines(hostile, hostile));
    const std::vector<std::string> plainLines = linesOf(plain), attackedLines = linesOf(attacked);
    ASSERT_EQ(attackedLines.size(), plainLines.size()) << attacked;
    for (size_t i = 0; i < plainLines.size(); ++i)
        EXPECT_EQ(outsideQuotes(attackedLines[i]), outsideQuotes(plainLines[i]))
            << attackedLines[i];
    EXPECT_NE(attacked.find("title 'turbine a''b; system \"touch /tmp/x\" system ''touch"),
              std::string::npos)
        << attacked;
}

// Tic labels as fine as the span needs, the day in the axis label when there
// is one day; a single instant still gets a range.
TEST(GnuplotScript, FitsTheTimeAxisToTheSpan) {
    const struct {
        int64_t first, last;
        const char* format;
        const char* range;
        const char* label;
    } cases[] = {
        {1797249600, 1797249630, "'%H:%M:%S'", "[1797249600:1797249630]",
         "'host time (UTC), 2026-12-14'"},
        {1797249600, 1797249600, "'%H:%M:%S'", "[1797249540:1797249660]",
         "'host time (UTC), 2026-12-14'"},
        {1797249600, 1797256800, "'%H:%M'", "[1797249600:1797256800]",
         "'host time (UTC), 2026-12-14'"},
        {1797249600, 1797422400, "'%m-%d %H:%M'", "[1797249600:1797422400]", "'host time (UTC)'"},
    };
    for (const auto& c : cases) {
        LoggedSeries series = twoTurbines("power_w", "2");
        series.firstTime = c.first;
        series.lastTime = c.last;
        const std::string script = gnuplotScript(PlotPicture{}, series);
        EXPECT_NE(script.find(std::string("set format x ") + c.format + " timedate\n"),
                  std::string::npos)
            << script;
        EXPECT_NE(script.find(std::string("set xrange ") + c.range + "\n"), std::string::npos)
            << script;
        EXPECT_NE(script.find(std::string("set xlabel ") + c.label + "\n"), std::string::npos)
            << script;
    }
}

}  // namespace
