#pragma once
#include "cli/command_handler.h"

// history [--history FILE] [--from T] [--to T] [--turbine N] [--fields F,G]
// [--daily] [--csv|--json]: exports the site's production history as CSV
// rows or JSON lines (docs/history.md).  It reads a file, so it needs no link.
class HistoryCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    bool needsLink() const override { return false; }
    std::span<const TableListing> listings() const override;
};

extern HistoryCommand historyCommand;
