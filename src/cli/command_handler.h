#pragma once

#include <optional>
#include <span>

#include "cli/command_outcome.h"
#include "cli/word_table.h"

class CommandArgs;
// The run's session and the target of the command (protocol/session.h); the
// interpreter only passes it on.
struct CommandContext;

// Base of every command handler.  Each handler is one global object whose
// constructor links it in front of the process-wide registry, so the most
// recently constructed handler is searched first.  There is no unregistering.
class CommandHandler {
  public:
    // True if this handler takes the word.
    virtual bool match(const char* word) = 0;
    // Runs the command for a word that match() took and says how it went; a
    // failure has been explained on standard error by then.
    virtual CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) = 0;
    // False for a command that never touches the radio link (it reads and
    // writes files, or prints text): run from the program arguments, such a
    // command runs without connecting.
    virtual bool needsLink() const { return true; }
    // The handler's word tables as `help` lists them (cli/command_reference.h
    // gathers them from every handler).
    virtual std::span<const TableListing> listings() const { return {}; }

    // The command's outcome when the word is this handler's; nothing for
    // other words.
    std::optional<CommandOutcome> execute(const char* word, CommandArgs& args,
                                          CommandContext& context);

    CommandHandler* next = nullptr;

    // Head of the registry (null before any handler is constructed).
    static CommandHandler* registryHead();

  protected:
    CommandHandler();
};
