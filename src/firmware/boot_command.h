#pragma once

#include "cli/command_handler.h"

// The "boot" and "buffer" command families (also "bufr" and "bffr").  One
// sub-command word serves both and is kept in the session from line to line,
// so a bare "boot" repeats the previous sub-command with fresh arguments.
class BootCommand : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;

    static constexpr unsigned kSubcommandSize = 64;
};

extern BootCommand bootCommand;
