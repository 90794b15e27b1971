#include "cli/command_source.h"

CommandArgs* ArgumentSource::readLine(ByteBuffer& word, CommandInterpreter&) {
    if (done) return nullptr;
    word.clear();
    char first[64];
    if (args.getWord(first, sizeof first, false)) word.appendString(first);
    done = true;
    return &args;
}
