#pragma once

#include <string>

#include "cli/command_args.h"
#include "cli/command_handler.h"
#include "cli/command_source.h"

// Reads command lines from the top of a stack of sources and hands each to the
// handler that takes its first word, trying the handler of the previous line
// first.
class CommandInterpreter {
  public:
    static CommandInterpreter& instance();

    // Puts the source on top of the stack; the interpreter owns it from now on.
    void addSource(CommandSource* source);
    // Reads and dispatches one line; false when no source is left.
    bool step();
    void dispatch(const char* word, CommandArgs& args);
    CommandHandler* findHandler(const char* word);
    // Advances p over space, tab, LF and CR; true if a character is left.
    static bool skipBlanks(const char*& p);

    // Number of sources on the stack (the script nesting limit uses it).
    int depth() const;
    // Closes and releases every source and forgets the current handler (tests).
    void reset();

    CommandSource* bottom = nullptr;
    CommandSource* top = nullptr;
    const char* endWord = "end";
    CommandHandler* firstHandler = nullptr;
    CommandHandler* currentHandler = nullptr;
    // The word of the command dispatched last (what an interrupt cut short).
    std::string lastWord;
    // The worst outcome of the run's commands so far.
    CommandOutcome worstOutcome = CommandOutcome::Done;
    void noteOutcome(CommandOutcome outcome);

  private:
    CommandInterpreter();
    ~CommandInterpreter();
    void removeTop();
};
