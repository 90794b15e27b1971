#include "plot/image_format.h"

namespace {

struct FormatSuffix {
    const char* suffix;
    ImageFormat format;
    const char* terminal;
};
constexpr FormatSuffix kFormats[] = {
    {".png", ImageFormat::Png, "pngcairo"},
    {".svg", ImageFormat::Svg, "svg"},
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view end = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (lowerAscii(end[i]) != suffix[i]) return false;
    return true;
}

}  // namespace

std::optional<ImageFormat> imageFormatOfPath(std::string_view path) {
    for (const FormatSuffix& f : kFormats) {
        // ".png" alone names no file.
        if (path.size() > 4 && path[path.size() - 5] != '/' && endsWithIgnoringCase(path, f.suffix))
            return f.format;
    }
    return std::nullopt;
}

const char* gnuplotTerminalOf(ImageFormat format) {
    for (const FormatSuffix& f : kFormats)
        if (f.format == format) return f.terminal;
    return "pngcairo";
}
