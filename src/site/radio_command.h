#pragma once

#include <cstdint>
#include <vector>

#include "cli/command_handler.h"
#include "protocol/session.h"

// The radio words: AT commands to the local module and to the target's radio
// module, node discovery, the radio target, text messages through the radio
// and the inverter interface letter.
class RadioCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};

extern RadioCommand radioCommand;
