#pragma once

#include "cli/command_handler.h"

// watch [-n SECONDS] [--count N] [--csv FILE] [--mqtt HOST[:PORT] ...]
// [TURBINES | all]: polls the status of one or more turbines every SECONDS and
// writes one row per turbine per round (docs/watch.md); with --mqtt each row
// is also published to a broker (docs/fleet.md).
class WatchCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};

extern WatchCommand watchCommand;
