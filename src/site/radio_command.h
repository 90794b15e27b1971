#pragma once

#include <cstdint>
#include <vector>

#include "cli/command_handler.h"
#include "protocol/session.h"

// The radio words: AT commands to the local module and to the radio target's
// module, node discovery, the radio target, text messages through the radio
// and the inverter interface letter.
class RadioCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;

    CommandOutcome subCommand(CommandArgs& args, CommandContext& context);
    CommandOutcome localAt(CommandArgs& args, CommandContext& context);
    CommandOutcome localAtQuery(CommandArgs& args, CommandContext& context);
    CommandOutcome remoteAt(CommandArgs& args, CommandContext& context);
    CommandOutcome listNodes(CommandArgs& args, CommandContext& context);
    CommandOutcome message(CommandArgs& args, CommandContext& context);
    CommandOutcome help(CommandArgs& args, CommandContext& context);
    CommandOutcome setTarget(CommandArgs& args, CommandContext& context);
    CommandOutcome chooseInterface(CommandArgs& args, CommandContext& context);
    CommandOutcome nothing(CommandArgs& args, CommandContext& context);
};

extern RadioCommand radioCommand;

// The sub-words "zb" takes, each packed as commandWord packs it (the help
// reference is tested against them).
std::vector<uint32_t> radioSubWords();
