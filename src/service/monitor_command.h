#pragma once

#include "cli/command_handler.h"

// monitor [-n SECONDS] [--count N] [--history FILE] ... [--mqtt HOST[:PORT] ...]:
// the site monitor, a long-running service that polls every turbine and the
// anemometer into the production history, the broker and the site snapshot
// (docs/monitor-service.md).
class MonitorCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};

extern MonitorCommand monitorCommand;
