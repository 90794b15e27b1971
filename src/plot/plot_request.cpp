#include "plot/plot_request.h"

#include <charconv>

#include "cli/command_args.h"
#include "cli/field_list.h"

namespace {

constexpr char kUsage[] = "plot LOG.csv [--fields F,G] -o FILE.png|FILE.svg [--size WxH]";

bool readSide(const char* first, const char* last, int& side) {
    const auto [end, error] = std::from_chars(first, last, side);
    return error == std::errc() && end == last && side >= kSmallestImageSide &&
           side <= kLargestImageSide;
}

// "WIDTHxHEIGHT", each side within the sizes taken.
bool readSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const char* s = text.c_str();
    return readSide(s, s + x, width) && readSide(s + x + 1, s + text.size(), height);
}

}  // namespace

std::string readPlotRequest(CommandArgs& args, PlotRequest& request) {
    char word[4096];
    while (args.getWord(word, sizeof word, false)) {
        const std::string w = word;
        if (w == "--fields") {
            if (!args.getWord(word, sizeof word, false) || !splitFieldList(word, request.fields))
                return "plot --fields needs column names separated by commas (--fields "
                       "power_w,rpm)";
        } else if (w == "-o") {
            if (!args.getWord(word, sizeof word, false) || word[0] == 0)
                return "plot -o needs an image file name (FILE.png or FILE.svg)";
            request.imagePath = word;
        } else if (w == "--size") {
            if (!args.getWord(word, sizeof word, false) ||
                !readSize(word, request.width, request.height))
                return "plot --size needs WIDTHxHEIGHT in pixels, each " +
                       std::to_string(kSmallestImageSide) + " to " +
                       std::to_string(kLargestImageSide) + " (--size 1000x600)";
        } else if (w.size() > 1 && w[0] == '-') {
            return "plot does not take '" + w + "' (" + kUsage + ")";
        } else if (request.logPath.empty()) {
            request.logPath = w;
        } else {
            return "plot takes one CSV file, not also '" + w + "' (" + kUsage + ")";
        }
    }
    if (request.logPath.empty()) return std::string("plot needs a watch CSV file (") + kUsage + ")";
    if (request.imagePath.empty())
        return "plot needs -o FILE.png or -o FILE.svg for the image (" + std::string(kUsage) + ")";
    const std::optional<ImageFormat> format = imageFormatOfPath(request.imagePath);
    if (!format)
        return "plot cannot write " + request.imagePath +
               ": the image file must end in .png or .svg";
    request.format = *format;
    return "";
}
