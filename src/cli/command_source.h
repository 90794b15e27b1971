#pragma once
#include <cstdio>

#include "cli/command_args.h"
#include "cli/line_splitting.h"
#include "core/byte_buffer.h"

class CommandInterpreter;

// Delivers command lines to the interpreter, one per call, split into the
// command word and a cursor over the rest of the line.
class CommandSource {
  public:
    virtual ~CommandSource() = default;
    virtual void prompt() {}
    // Fills word (emptied first) and returns the arguments of the next line,
    // or null when the source is exhausted.
    virtual CommandArgs* readLine(ByteBuffer& word, CommandInterpreter& interpreter) = 0;
    // Gives back what the source holds; true if there was something.
    virtual bool close() = 0;

    CommandSource* next = nullptr;
    CommandSource* previous = nullptr;
};

// Standard input, with the "% " prompt when standard input is a terminal:
// piped commands get only the answers on standard output, so
// `printf 'sp print all\n' | turbinectl > backup` holds table lines only.
class ConsoleSource : public CommandSource {
  public:
    ConsoleSource();
    explicit ConsoleSource(bool prompts) : prompting(prompts) {}
    void prompt() override;
    CommandArgs* readLine(ByteBuffer& word, CommandInterpreter& interpreter) override;
    bool close() override { return true; }

  private:
    bool prompting = false;
    SourceLine line;
};

// A script file pushed by the settings command "file".
class ScriptSource : public CommandSource {
  public:
    // Null when the file cannot be opened or is refused (see openInputFile);
    // a refusal has been reported on standard error.
    static ScriptSource* open(const char* path);
    ~ScriptSource() override;
    CommandArgs* readLine(ByteBuffer& word, CommandInterpreter& interpreter) override;
    bool close() override;

    FILE* file = nullptr;

  private:
    explicit ScriptSource(FILE* f) : file(f) {}
    SourceLine line;
};

// The program arguments after the options: exactly one command line.
class ArgumentSource : public CommandSource {
  public:
    ArgumentSource(int count, char** arguments) : args(count, arguments) {}
    CommandArgs* readLine(ByteBuffer& word, CommandInterpreter& interpreter) override;
    bool close() override { return false; }

    ArgvArgs args;
    bool done = false;
};
