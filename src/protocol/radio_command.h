#pragma once

#include <cstdint>
#include <vector>

#include "cli/command_handler.h"
#include "link/radio_configuration.h"

// The radio words: AT commands to the local module and to the radio target's
// module, node discovery, the radio target, text messages through the radio
// and the inverter interface letter.  It also prints the node records of node
// discovery, as the dispatcher's listener.
class RadioCommand : public CommandHandler, public NodePrinter {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args) override;

    CommandOutcome subCommand(CommandArgs& args);
    CommandOutcome localAt(CommandArgs& args);
    CommandOutcome localAtQuery(CommandArgs& args);
    CommandOutcome remoteAt(CommandArgs& args);
    CommandOutcome listNodes(CommandArgs& args);
    CommandOutcome message(CommandArgs& args);
    CommandOutcome help(CommandArgs& args);
    CommandOutcome setTarget(CommandArgs& args);
    CommandOutcome chooseInterface(CommandArgs& args);
    CommandOutcome nothing(CommandArgs& args);
};

extern RadioCommand radioCommand;

// The sub-words "zb" takes, each packed as commandWord packs it (the help
// reference is tested against them).
std::vector<uint32_t> radioSubWords();
