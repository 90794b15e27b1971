#pragma once

#include "cli/command_handler.h"

// plot LOG.csv [--fields F,G] -o FILE.png|FILE.svg [--size WxH]: draws the
// series of a watch CSV log over time with gnuplot (docs/plot.md).  It reads
// a file and writes one, so it needs no link.
class PlotCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
    bool needsLink() const override { return false; }
};

extern PlotCommand plotCommand;
