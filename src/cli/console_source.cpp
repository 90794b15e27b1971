#include <cstdio>

#include "cli/command_source.h"
#include "cli/line_splitting.h"

namespace {
SharedLine consoleLine;
}

void ConsoleSource::prompt() {
    std::printf("%% ");
    // The prompt has no line feed: without the flush a line-buffered or piped
    // standard output would show it only after the answer.
    std::fflush(stdout);
}

CommandArgs* ConsoleSource::readLine(ByteBuffer& word, CommandInterpreter& interpreter) {
    return readAndSplitLine(stdin, consoleLine, word, interpreter);
}
