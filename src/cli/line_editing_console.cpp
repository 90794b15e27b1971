#include "cli/line_editing_console.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/console_history.h"
#include "core/interrupt.h"

namespace {

// Lines kept between runs; older ones are dropped.
constexpr int kHistoryLines = 1000;

char* promptText(EditLine*) {
    static char prompt[] = "% ";
    return prompt;
}

// Reads one character for libedit.  An interrupt (Ctrl-C, SIGTERM) ends the
// read at once as end of input, so the run stops as it does when the plain
// console's read is interrupted; libedit's own reader would retry and wait
// for the next key.  Bytes are taken one by one: command lines are ASCII.
int readCharacter(EditLine*, wchar_t* character) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) {
            *character = static_cast<wchar_t>(byte);
            return 1;
        }
        if (n == 0) return 0;
        if (errno != EINTR || interrupted()) return -1;
    }
}

}  // namespace

LineEditingConsole* LineEditingConsole::open(const ConsoleVocabulary& vocabulary,
                                             const std::string& historyPath, std::string& reason) {
    LibeditFunctions functions;
    if (!bindLibeditFunctions(functions, reason)) return nullptr;
    auto* console = new LineEditingConsole(functions, vocabulary, historyPath);
    if (!console->editor || !console->history) {
        reason = "libedit could not set up the terminal";
        delete console;
        return nullptr;
    }
    return console;
}

LineEditingConsole::LineEditingConsole(const LibeditFunctions& functions,
                                       const ConsoleVocabulary& words, const std::string& path)
    : libedit(functions), vocabulary(words), historyPath(path) {
    history = libedit.historyInit();
    editor = libedit.init("turbinectl", stdin, stdout, stderr);
    if (!editor || !history) return;
    libedit.historyCall(history, &event, H_SETSIZE, kHistoryLines);
    libedit.historyCall(history, &event, H_SETUNIQUE, 1);
    // A missing or unreadable history file is an empty history.
    if (!historyPath.empty()) libedit.historyCall(history, &event, H_LOAD, historyPath.c_str());

    libedit.set(editor, EL_CLIENTDATA, this);
    libedit.set(editor, EL_EDITOR, "emacs");
    libedit.set(editor, EL_PROMPT, promptText);
    libedit.set(editor, EL_GETCFN, readCharacter);
    libedit.set(editor, EL_HIST, libedit.historyCall, history);
    // Given as wide texts: the narrow el_set copies the two names of a new
    // function and never frees them.
    libedit.wideSet(editor, EL_ADDFN, L"turbinectl-complete", L"complete the word at the cursor",
                    complete);
    libedit.wideSet(editor, EL_BIND, L"^I", L"turbinectl-complete", nullptr);
    // ~/.editrc (or $EDITRC) may rebind keys, as in other libedit programs.
    libedit.source(editor, nullptr);
}

LineEditingConsole::~LineEditingConsole() {
    if (editor) libedit.end(editor);
    if (history) libedit.historyEnd(history);
}

unsigned char LineEditingConsole::complete(EditLine* editor, int) {
    // libedit hands the editor alone; its client data is the console.  The
    // library is open already, so binding its functions again costs little.
    std::string reason;
    LibeditFunctions functions;
    LineEditingConsole* console = nullptr;
    if (bindLibeditFunctions(functions, reason)) functions.get(editor, EL_CLIENTDATA, &console);
    if (!console) return CC_ERROR;
    const LineInfo* info = console->libedit.line(editor);
    const std::string_view before(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
    const ConsoleCompletion completion = completeConsoleLine(before, console->vocabulary);
    if (!completion.insert.empty()) {
        return console->libedit.insertText(editor, completion.insert.c_str()) == 0 ? CC_REFRESH
                                                                                   : CC_ERROR;
    }
    if (completion.choices.empty()) return CC_ERROR;
    std::string list = "\n";
    for (const std::string& choice : completion.choices) list += choice + "  ";
    list.back() = '\n';
    std::fputs(list.c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

void LineEditingConsole::remember(const std::string& typed) {
    if (!keepInHistory(typed)) return;
    libedit.historyCall(history, &event, H_ENTER, typed.c_str());
    if (historyPath.empty()) return;
    // Written whole beside the file and renamed over it, so a run stopped
    // while saving leaves the previous history, never half of one.
    std::string reason;
    if (makeHistoryFolder(historyPath, reason)) {
        const std::string draft = historyPath + ".new";
        if (libedit.historyCall(history, &event, H_SAVE, draft.c_str()) >= 0 &&
            std::rename(draft.c_str(), historyPath.c_str()) == 0) {
            return;
        }
        reason = historyPath + " cannot be written";
        std::remove(draft.c_str());
    }
    // Said once: the console goes on, only without keeping its lines.
    if (!saidHistoryFailure) {
        std::fprintf(stderr, "turbinectl: the console history is not kept: %s\n", reason.c_str());
        saidHistoryFailure = true;
    }
}

CommandArgs* LineEditingConsole::readLine(ByteBuffer& word, CommandInterpreter& interpreter) {
    if (pending.empty()) {
        int count = 0;
        const char* typed = libedit.gets(editor, &count);
        if (!typed || count <= 0) {
            // End of input (Ctrl-D) leaves the cursor after the prompt.
            if (!interrupted()) std::fputs("\n", stdout);
            return nullptr;
        }
        pending.assign(typed, static_cast<size_t>(count));
        // Kept without the line end and trailing blanks, so "sp show Grid"
        // completed by Tab and typed in full is one line of the history.
        size_t end = pending.size();
        while (end > 0 && std::isspace(static_cast<unsigned char>(pending[end - 1]))) --end;
        remember(pending.substr(0, end));
    }
    // At most one line buffer at a time, up to and including the line feed.
    size_t take = pending.find('\n');
    take = take == std::string::npos ? pending.size() : take + 1;
    if (take > SourceLine::kSize - 1) take = SourceLine::kSize - 1;
    std::memcpy(line.text, pending.data(), take);
    line.text[take] = 0;
    pending.erase(0, take);
    return splitLine(line, word, interpreter);
}
