#pragma once
#include <string>

#include "cli/command_source.h"
#include "cli/console_completion.h"
#include "cli/libedit_functions.h"
#include "cli/line_splitting.h"

// The console on a terminal: the "% " prompt with line editing (libedit's
// emacs keys, or what ~/.editrc sets), the history of earlier runs on Up and
// Down, and Tab completion of command words, sub-words, table names and file
// names.  Each line typed is split as the plain console splits it, so the
// commands see no difference.
class LineEditingConsole : public CommandSource {
  public:
    // Null with reason when libedit cannot be loaded.  historyPath may be
    // empty: then nothing is kept between runs.
    static LineEditingConsole* open(const ConsoleVocabulary& vocabulary,
                                    const std::string& historyPath, std::string& reason);
    ~LineEditingConsole() override;
    LineEditingConsole(const LineEditingConsole&) = delete;
    LineEditingConsole& operator=(const LineEditingConsole&) = delete;

    CommandArgs* readLine(ByteBuffer& word, CommandInterpreter& interpreter) override;
    bool close() override { return true; }

  private:
    LineEditingConsole(const LibeditFunctions& libedit, const ConsoleVocabulary& vocabulary,
                       const std::string& historyPath);
    static unsigned char complete(EditLine* editor, int key);
    void remember(const std::string& line);

    const LibeditFunctions libedit;
    ConsoleVocabulary vocabulary;
    std::string historyPath;
    EditLine* editor = nullptr;
    History* history = nullptr;
    HistEvent event{};
    bool saidHistoryFailure = false;
    // A typed line longer than one line buffer is handed out in pieces, as
    // the plain console reads it.
    std::string pending;
    SourceLine line;
};
