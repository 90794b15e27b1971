#include "plot/plot_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_args.h"

namespace {

struct Read {
    std::string reason;
    PlotRequest request;
};

Read readWords(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ArgvArgs args(static_cast<int>(words.size()), argv.data());
    Read read;
    read.reason = readPlotRequest(args, read.request);
    return read;
}

TEST(PlotRequest, TakesTheLogTheImageTheFieldsAndTheSizeInAnyOrder) {
    Read r = readWords({"site.csv", "-o", "out/site.PNG"});
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.request.logPath, "site.csv");
    EXPECT_EQ(r.request.imagePath, "out/site.PNG");
    EXPECT_EQ(r.request.format, ImageFormat::Png);
    EXPECT_EQ(r.request.fields, (std::vector<std::string>{"power_w", "rpm"}));
    EXPECT_EQ(r.request.width, 1000);
    EXPECT_EQ(r.request.height, 600);

    r = readWords({"--size", "640x480", "-o", "a.svg", "--fields", "line1_v,rpm,line1_v", "l.csv"});
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.request.logPath, "l.csv");
    EXPECT_EQ(r.request.format, ImageFormat::Svg);
    EXPECT_EQ(r.request.fields, (std::vector<std::string>{"line1_v", "rpm"}));
    EXPECT_EQ(r.request.width, 640);
    EXPECT_EQ(r.request.height, 480);
}

TEST(PlotRequest, SaysWhatIsWrongWithTheWords) {
    const std::string usage = " (plot LOG.csv [--fields F,G] -o FILE.png|FILE.svg [--size WxH])";
    const struct {
        std::vector<std::string> words;
        std::string reason;
    } cases[] = {
        {{}, "plot needs a watch CSV file" + usage},
        {{"site.csv"}, "plot needs -o FILE.png or -o FILE.svg for the image" + usage},
        {{"site.csv", "-o"}, "plot -o needs an image file name (FILE.png or FILE.svg)"},
        {{"site.csv", "-o", "site.jpg"},
         "plot cannot write site.jpg: the image file must end in .png or .svg"},
        {{"site.csv", "-o", "dir/.png"},
         "plot cannot write dir/.png: the image file must end in .png or .svg"},
        {{"site.csv", "-o", "a.png", "--fields", "power_w,,rpm"},
         "plot --fields needs column names separated by commas (--fields power_w,rpm)"},
        {{"site.csv", "-o", "a.png", "--fields"},
         "plot --fields needs column names separated by commas (--fields power_w,rpm)"},
        {{"site.csv", "-o", "a.png", "--size", "99x600"},
         "plot --size needs WIDTHxHEIGHT in pixels, each 100 to 8000 (--size 1000x600)"},
        {{"site.csv", "-o", "a.png", "--size", "1000x"},
         "plot --size needs WIDTHxHEIGHT in pixels, each 100 to 8000 (--size 1000x600)"},
        {{"site.csv", "-o", "a.png", "--size", "800x8001"},
         "plot --size needs WIDTHxHEIGHT in pixels, each 100 to 8000 (--size 1000x600)"},
        {{"site.csv", "-o", "a.png", "--colour"}, "plot does not take '--colour'" + usage},
        {{"site.csv", "other.csv", "-o", "a.png"},
         "plot takes one CSV file, not also 'other.csv'" + usage},
    };
    for (const auto& c : cases) EXPECT_EQ(readWords(c.words).reason, c.reason) << c.reason;
}

}  // namespace
