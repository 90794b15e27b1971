#pragma once
#include "cli/command_handler.h"

// `each <command line>`: runs the command line once for every turbine module
// (nodes named TURBINE-k, by k: those node discovery finds and those the
// module cache knows), with inverter 0 behind that module as its target for
// the run and the run's own target back after; each block of output begins
// with the node's line, and a table of outcomes ends the command.
class EachCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};
