#pragma once
#include <cstdio>

#include "cli/command_args.h"
#include "core/byte_buffer.h"

class CommandInterpreter;

// One line buffer and its argument cursor, each source's own.  Each read
// overwrites the buffer, so the arguments returned stay valid until the
// source's next read; the interpreter finishes a line before reading the
// next, nested scripts included.
struct SourceLine {
    static constexpr int kSize = 512;
    char text[kSize];
    LineArgs args;
};

// Reads one line of at most 511 characters from file into line (a longer line
// comes back in pieces, one per call), puts its command word into word and
// returns the arguments after it; null at end of input or on a read error.
CommandArgs* readAndSplitLine(FILE* file, SourceLine& line, ByteBuffer& word,
                              CommandInterpreter& interpreter);

// Splits the line already in line.text the same way.
CommandArgs* splitLine(SourceLine& line, ByteBuffer& word, CommandInterpreter& interpreter);
