#pragma once

#include <cstdint>
#include <vector>

#include "cli/command_handler.h"

// "anem" (also "aero", "anmo"): counts and values queries and text messages to
// the anemometer, answered through the text-and-block interface.
class AnemometerCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
};

// The sub-words "anem" takes as queries, each packed as commandWord packs it
// (the help reference is tested against them); any other word is a message.
std::vector<uint32_t> anemometerSubWords();
