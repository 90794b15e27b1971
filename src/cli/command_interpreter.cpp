#include "cli/command_interpreter.h"

#include <cstdio>
#include <string>

#include "cli/text_scan.h"
#include "core/byte_buffer.h"
#include "core/interrupt.h"

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII-only comparison ignoring letter case, independent of the C locale.
bool equalsIgnoringCase(const char* a, const char* b) {
    while (*a && *b && lowerAscii(*a) == lowerAscii(*b)) {
        ++a;
        ++b;
    }
    return *a == 0 && *b == 0;
}

}  // namespace

// Every handler is a global object that registered itself during static
// construction, so the registry is complete when an interpreter is made.
CommandInterpreter::CommandInterpreter(RecordWriter* writer)
    : firstHandler(CommandHandler::registryHead()), writer(writer) {}

CommandInterpreter::~CommandInterpreter() {
    reset();
}

void CommandInterpreter::addSource(CommandSource* source) {
    if (!source) return;
    source->next = nullptr;
    source->previous = top;
    if (top)
        top->next = source;
    else
        bottom = source;
    top = source;
}

void CommandInterpreter::removeTop() {
    CommandSource* source = top;
    if (!source) return;
    if (source->previous) source->previous->next = source->next;
    if (source->next) source->next->previous = source->previous;
    if (bottom == source) bottom = source->next;
    top = source->previous;
    source->next = nullptr;
    source->previous = nullptr;
    source->close();
    delete source;
}

bool CommandInterpreter::step(CommandContext& context) {
    ByteBuffer word;
    // An exhausted or ended source is dropped and the one below it is
    // prompted and read within the same call, so the console prompt returns
    // as soon as a script it started is done.
    while (top) {
        // An interrupted run reads no further command.
        if (interrupted()) return false;
        CommandSource* source = top;
        source->prompt();
        CommandArgs* args = source->readLine(word, *this);
        if (!args) {
            removeTop();
            continue;
        }
        word.terminate();
        const char* text = word.text();
        // Only the word is compared: "end now" ends the source as well.
        if (equalsIgnoringCase(text, endWord)) {
            removeTop();
            continue;
        }
        lastWord = text;
        dispatch(text, *args, context);
        return true;
    }
    return false;
}

void CommandInterpreter::dispatch(const char* word, CommandArgs& args, CommandContext& context) {
    // Offering the line to the previous line's handler first only saves the
    // registry search.
    if (!currentHandler || !currentHandler->match(word)) currentHandler = findHandler(word);
    if (!currentHandler) {
        // A blank line runs nothing; scripts carry comment lines, '#' and ';'
        // start one.
        if (word[0] == 0 || word[0] == '#' || word[0] == ';') return;
        noteOutcome(outputChecked(
            commandNotUnderstood(std::string("unknown command '") + word + "' (try 'help')"),
            writer));
        return;
    }
    // A result that never reached standard output is no success.
    noteOutcome(outputChecked(currentHandler->run(word, args, context), writer));
}

void CommandInterpreter::noteOutcome(CommandOutcome outcome) {
    worstOutcome = worseOutcome(worstOutcome, outcome);
}

CommandHandler* CommandInterpreter::findHandler(const char* word) {
    for (CommandHandler* h = firstHandler; h; h = h->next) {
        if (h->match(word)) return h;
    }
    return nullptr;
}

bool CommandInterpreter::skipBlanks(const char*& p) {
    if (!p) return false;
    while (isBlank(*p)) ++p;
    return *p != 0;
}

int CommandInterpreter::depth() const {
    int n = 0;
    for (const CommandSource* s = bottom; s; s = s->next) ++n;
    return n;
}

void CommandInterpreter::reset() {
    while (top) removeTop();
    currentHandler = nullptr;
    worstOutcome = CommandOutcome::Done;
}
