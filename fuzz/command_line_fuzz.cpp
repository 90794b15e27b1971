// libFuzzer entry over the console and script lines: any bytes, read as a
// script file from memory, split into command word and arguments by the line
// splitter, and each line's arguments read by a walk of handler calls.
//
// Input: the step program (see fuzz_input.h, takeSteps), then the file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "args_walk.h"
#include "cli/command_interpreter.h"
#include "cli/line_splitting.h"
#include "cli/text_scan.h"
#include "fuzz_input.h"

namespace {

// A command word stops at the first white space and fits the line.
bool isOneWord(const ByteBuffer& word) {
    if (word.length >= SourceLine::kSize) return false;
    for (uint32_t i = 0; i < word.length; ++i) {
        if (word.data[i] == 0 || isWhiteSpace(static_cast<char>(word.data[i]))) return false;
    }
    return true;
}

// The cursor never leaves the text of its line.
bool cursorInLine(const LineArgs& args) {
    if (!args.position) return false;
    return args.position >= args.start && args.position <= args.start + std::strlen(args.start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> steps = takeSteps(data, size);
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
    if (!file) return 0;
    CommandInterpreter interpreter;
    SourceLine line;
    ByteBuffer word;
    while (CommandArgs* args = readAndSplitLine(file, line, word, interpreter)) {
        mustHold(args == &line.args);
        mustHold(isOneWord(word));
        mustHold(cursorInLine(line.args));
        walkArgs(line.args, steps, [&] { return cursorInLine(line.args); });
    }
    std::fclose(file);
    return 0;
}
