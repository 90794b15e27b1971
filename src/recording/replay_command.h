#pragma once

#include "cli/command_handler.h"

// replay FILE [--json]: prints a recording made with --record, one line (or
// with --json one object) per packet, in the order recorded
// (docs/recording.md).  It reads a file, so it needs no link.
class ReplayCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    bool needsLink() const override { return false; }
    std::span<const TableListing> listings() const override;
};

extern ReplayCommand replayCommand;
