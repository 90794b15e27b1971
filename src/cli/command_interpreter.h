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
    // With a record writer, a record it lost counts as the command's failure.
    explicit CommandInterpreter(RecordWriter* writer = nullptr);
    ~CommandInterpreter();
    CommandInterpreter(const CommandInterpreter&) = delete;
    CommandInterpreter& operator=(const CommandInterpreter&) = delete;

    // Puts the source on top of the stack; the interpreter owns it from now on.
    void addSource(CommandSource* source);
    // Reads one line and runs it in the context; false when no source is left.
    bool step(CommandContext& context);
    void dispatch(const char* word, CommandArgs& args, CommandContext& context);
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
    void removeTop();
    RecordWriter* writer;
};
