#pragma once
#include <string>
#include <vector>

#include "plot/image_format.h"

class CommandArgs;

// What `plot LOG.csv [--fields F,G] -o FILE.png|FILE.svg [--size WxH]` asks
// for (docs/plot.md).
struct PlotRequest {
    std::string logPath;
    std::vector<std::string> fields{"power_w", "rpm"};
    std::string imagePath;
    ImageFormat format = ImageFormat::Png;
    int width = 1000;
    int height = 600;
};

// The sizes --size takes, in pixels, each side.
constexpr int kSmallestImageSide = 100;
constexpr int kLargestImageSide = 8000;

// Reads the words into request; on a word it does not take, or a word it
// needs and did not get, the reason is returned (empty when all is well).
std::string readPlotRequest(CommandArgs& args, PlotRequest& request);
