#include <unistd.h>

#include <cstdio>

#include "cli/command_source.h"
#include "cli/line_splitting.h"

ConsoleSource::ConsoleSource() : prompting(isatty(STDIN_FILENO) == 1) {}

void ConsoleSource::prompt() {
    if (!prompting) return;
    std::printf("%% ");
    // The prompt has no line feed: without the flush a line-buffered or piped
    // standard output would show it only after the answer.
    std::fflush(stdout);
}

CommandArgs* ConsoleSource::readLine(ByteBuffer& word, CommandInterpreter& interpreter) {
    return readAndSplitLine(stdin, line, word, interpreter);
}
