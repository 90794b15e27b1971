#pragma once
#include <cstdint>
#include <vector>

#include "cli/command_handler.h"

// The "sp" command: read, show, print and change the target inverter's
// setpoint tables, restore defaults, compute CRCs, record, change the
// turbine id, load configuration files and configure a new turbine.
class SetpointCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};

extern SetpointCommand setpointCommand;
