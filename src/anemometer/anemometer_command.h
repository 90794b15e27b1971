#pragma once

#include "cli/command_handler.h"

// "anem" (also "aero", "anmo"): counts and values queries and text messages to
// the anemometer, answered through the text-and-block interface.
class AnemometerCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};
