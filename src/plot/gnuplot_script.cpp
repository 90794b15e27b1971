#include "plot/gnuplot_script.h"

#include <charconv>
#include <ctime>

namespace {

struct UnitSuffix {
    const char* suffix;
    const char* unit;
};
constexpr UnitSuffix kUnits[] = {
    {"_wh", "Wh"}, {"_w", "W"},   {"_v", "V"},    {"_a", "A"},
    {"_c", "°C"},  {"_hz", "Hz"}, {"rpm", "rpm"},
};

// Character margins, the same for every panel, so the panels' time axes line
// up whatever the width of their tic labels; the right one holds the key.
constexpr int kLeftMargin = 12;
constexpr int kRightMargin = 18;

std::string numberText(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string dayText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// Tic labels as fine as the span needs; the day goes into the axis label when
// the span stays within one.
void writeTimeAxis(std::string& script, const LoggedSeries& series) {
    const int64_t span = series.lastTime - series.firstTime;
    const bool oneDay = dayText(series.firstTime) == dayText(series.lastTime);
    const char* format = span <= 600 ? "%H:%M:%S" : oneDay ? "%H:%M" : "%m-%d %H:%M";
    script += "set format x " + gnuplotQuoted(format) + " timedate\n";
    // A single instant gets a minute either side, so the range is not empty.
    const int64_t pad = span == 0 ? 60 : 0;
    script += "set xrange [" + std::to_string(series.firstTime - pad) + ":" +
              std::to_string(series.lastTime + pad) + "]\n";
}

// Under the bottom panel only.
std::string timeAxisLabel(const LoggedSeries& series) {
    const bool oneDay = dayText(series.firstTime) == dayText(series.lastTime);
    return oneDay ? "host time (UTC), " + dayText(series.firstTime) : "host time (UTC)";
}

// $f<field>t<turbine>: the points of one turbine's series, a blank line where
// a poll failed (gnuplot draws no line across it).
std::string dataBlockName(size_t field, size_t turbine) {
    return "$f" + std::to_string(field) + "t" + std::to_string(turbine);
}

void writeDataBlock(std::string& script, const std::string& name, const TurbineSeries& series) {
    script += name + " << EOD\n";
    bool gap = false;
    for (const SeriesPoint& point : series.points) {
        if (!point.value) {
            if (!gap) script += "\n";
            gap = true;
            continue;
        }
        script += std::to_string(point.time) + " " + numberText(*point.value) + "\n";
        gap = false;
    }
    script += "EOD\n";
}

// A turbine's line is named by its number; the anemometer's row of a watch
// with --anemometer says "anemometer" in the turbine column.
std::string seriesTitle(const std::string& turbine) {
    return turbine == "anemometer" ? turbine : "turbine " + turbine;
}

bool hasValue(const TurbineSeries& series) {
    for (const SeriesPoint& point : series.points)
        if (point.value) return true;
    return false;
}

}  // namespace

std::string gnuplotQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            quoted += ' ';
        } else if (c == '\'') {
            quoted += "''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string unitOfField(std::string_view field) {
    for (const UnitSuffix& u : kUnits)
        if (field.ends_with(u.suffix)) return u.unit;
    return "";
}

std::string gnuplotScript(const PlotPicture& picture, const LoggedSeries& series) {
    std::string script;
    // Text as it is: no enhanced-text markup, so "_" in power_w stays an
    // underscore and no name can change the fonts.
    script += "set encoding utf8\n";
    script += std::string("set terminal ") + gnuplotTerminalOf(picture.format) + " size " +
              std::to_string(picture.width) + "," + std::to_string(picture.height) +
              " noenhanced font 'sans,10'";
    if (picture.format == ImageFormat::Svg) script += " background '#ffffff'";
    script += "\n";

    for (size_t f = 0; f < series.fields.size(); ++f)
        for (size_t t = 0; t < series.fields[f].turbines.size(); ++t)
            writeDataBlock(script, dataBlockName(f, t), series.fields[f].turbines[t]);

    script += "set grid\n";
    script += "set key outside right top samplen 2\n";
    script += "set lmargin " + std::to_string(kLeftMargin) + "\n";
    script += "set rmargin " + std::to_string(kRightMargin) + "\n";
    writeTimeAxis(script, series);
    script += "set multiplot layout " + std::to_string(series.fields.size()) + ",1 title " +
              gnuplotQuoted(picture.title) + "\n";
    for (size_t f = 0; f < series.fields.size(); ++f) {
        const FieldSeries& field = series.fields[f];
        if (f + 1 == series.fields.size())
            script += "set xlabel " + gnuplotQuoted(timeAxisLabel(series)) + "\n";
        const std::string unit = unitOfField(field.field);
        // "power_w (W)"; a name that is its unit ("rpm") stands alone.
        const bool named = unit.empty() || unit == field.field;
        script += "set ylabel " +
                  gnuplotQuoted(named ? field.field : field.field + " (" + unit + ")") + "\n";
        std::string plot;
        for (size_t t = 0; t < field.turbines.size(); ++t) {
            // A turbine with no value of this field has nothing to draw.
            if (!hasValue(field.turbines[t])) continue;
            plot += plot.empty() ? "plot " : ", ";
            // Line type t + 1 in every panel: one colour per turbine.
            plot += dataBlockName(f, t) + " using 1:2 with linespoints lt " +
                    std::to_string(t + 1) + " pt 7 ps 0.5 title " +
                    gnuplotQuoted(seriesTitle(field.turbines[t].turbine));
        }
        script += plot + "\n";
    }
    script += "unset multiplot\n";
    return script;
}
