#pragma once
#include "cli/command_handler.h"

// `each <command line>`: runs the command line once for every turbine node
// discovery finds (nodes named TURBINE-k, by k), the radio target pointed at
// that turbine's module for the run and put back after; each block of output
// begins with the node's line, and a table of outcomes ends the command.
class EachCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args) override;
};
