#pragma once
#include "cli/command_handler.h"

// `link [all]`: probes the radio target, or every turbine node discovery
// finds, and gives a one-line verdict per module (site/link_check.h).
class LinkCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};
