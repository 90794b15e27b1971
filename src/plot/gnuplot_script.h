#pragma once
#include <string>
#include <string_view>

#include "plot/image_format.h"
#include "plot/logged_series.h"

// The picture around the series: its format, size in pixels and title.
struct PlotPicture {
    ImageFormat format = ImageFormat::Png;
    int width = 1000;
    int height = 600;
    std::string title;
};

// text as a gnuplot single-quoted string.  Inside single quotes gnuplot
// substitutes nothing (no backquotes, no @macros, no backslash escapes) and a
// doubled quote stands for one; a line end would end the command and let the
// rest run as the next one, so every control character becomes a space.
std::string gnuplotQuoted(std::string_view text);

// The unit a column's name ends in: _w W, _wh Wh, _v V, _a A, _c °C, _hz Hz,
// rpm rpm; empty for any other name.
std::string unitOfField(std::string_view field);

// The script that draws the series: one panel per field, stacked over one
// time axis (host time, UTC), one line per turbine in the same colour in
// every panel, a gap where a poll failed.  The data goes inline as data
// blocks of numbers only, and no output file is set: gnuplot writes the
// image to its standard output.
std::string gnuplotScript(const PlotPicture& picture, const LoggedSeries& series);
