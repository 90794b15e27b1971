#pragma once

#include <cstdint>
#include <vector>

#include "cli/command_handler.h"

// The inverter control command: "turb", "secu", "key", "ena"/"enab" and the
// "inv" family of sub-commands that read and set the target inverter's clock,
// events, data logs, ripple figures, versions, lock, stall and set values.
// Results go to standard output, failures to standard error as "-FAIL: <text>".
class InverterControlHandler : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};

extern InverterControlHandler inverterControlHandler;
