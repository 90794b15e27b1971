#include <cstdio>

#include "cli/command_source.h"
#include "cli/input_file.h"
#include "cli/line_splitting.h"

ScriptSource* ScriptSource::open(const char* path) {
    if (!path) return nullptr;
    const InputFile opened = openInputFile(path);
    if (opened.outcome != InputFile::Outcome::Opened) {
        reportRefusedInputFile("script", path, opened);
        return nullptr;
    }
    return new ScriptSource(opened.file);
}

ScriptSource::~ScriptSource() {
    close();
}

CommandArgs* ScriptSource::readLine(ByteBuffer& word, CommandInterpreter& interpreter) {
    return readAndSplitLine(file, line, word, interpreter);
}

bool ScriptSource::close() {
    if (!file) return false;
    std::fclose(file);
    file = nullptr;
    return true;
}
