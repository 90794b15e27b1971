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

    void subCommand(CommandArgs& args);
    void localAt(CommandArgs& args);
    void localAtQuery(CommandArgs& args);
    void remoteAt(CommandArgs& args);
    void listNodes(CommandArgs& args);
    void message(CommandArgs& args);
    void help(CommandArgs& args);
    void setTarget(CommandArgs& args);
    void chooseInterface(CommandArgs& args);
    void nothing(CommandArgs& args);
};

extern RadioCommand radioCommand;

// The sub-words "zb" takes, each packed as commandWord packs it (the help
// reference is tested against them).
std::vector<uint32_t> radioSubWords();
