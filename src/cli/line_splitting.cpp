#include "cli/line_splitting.h"

#include "cli/command_interpreter.h"
#include "cli/text_scan.h"

CommandArgs* readAndSplitLine(FILE* file, SourceLine& line, ByteBuffer& word,
                              CommandInterpreter& interpreter) {
    if (!file || !std::fgets(line.text, SourceLine::kSize, file)) return nullptr;
    return splitLine(line, word, interpreter);
}

CommandArgs* splitLine(SourceLine& line, ByteBuffer& word, CommandInterpreter& interpreter) {
    // A NUL byte read from the file ends the line here: what follows it up
    // to the line feed is never looked at, since every scan below stops at
    // the first 0.
    word.clear();
    const char* p = line.text;
    if (!interpreter.skipBlanks(p)) {
        line.text[0] = 0;
        line.args.set(line.text);
        return &line.args;
    }
    while (*p && !isWhiteSpace(*p)) word.appendByte(static_cast<uint8_t>(*p++));
    while (isWhiteSpace(*p)) ++p;
    line.args.set(p);
    return &line.args;
}
