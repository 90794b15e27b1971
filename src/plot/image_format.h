#pragma once
#include <optional>
#include <string_view>

// The image formats plot writes, chosen by the suffix of the output file.
enum class ImageFormat { Png, Svg };

// .png or .svg (in any letter case) at the end of path; nothing for any other.
std::optional<ImageFormat> imageFormatOfPath(std::string_view path);

// The gnuplot terminal that draws the format: pngcairo or svg.
const char* gnuplotTerminalOf(ImageFormat format);
