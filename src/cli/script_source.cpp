#include <cstdio>

#include "cli/command_source.h"
#include "cli/line_splitting.h"

namespace {
SharedLine scriptLine;
}

ScriptSource* ScriptSource::open(const char* path) {
    if (!path) return nullptr;
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    return new ScriptSource(f);
}

ScriptSource::~ScriptSource() {
    close();
}

CommandArgs* ScriptSource::readLine(ByteBuffer& word, CommandInterpreter& interpreter) {
    return readAndSplitLine(file, scriptLine, word, interpreter);
}

bool ScriptSource::close() {
    if (!file) return false;
    std::fclose(file);
    file = nullptr;
    return true;
}
