#pragma once

class CommandArgs;

// Base of every command handler.  Each handler is one global object whose
// constructor links it in front of the process-wide registry, so the most
// recently constructed handler is searched first.  There is no unregistering.
class CommandHandler {
  public:
    // True if this handler takes the word.
    virtual bool match(const char* word) = 0;
    // Runs the command for its own word and returns true whatever the command's
    // outcome (the command reports its own failures); false for other words.
    virtual bool execute(const char* word, CommandArgs& args) = 0;

    CommandHandler* next = nullptr;

    // Head of the registry (null before any handler is constructed).
    static CommandHandler* registryHead();

  protected:
    CommandHandler();
};
