#include "cli/command_args.h"
#include "cli/text_scan.h"

ArgvArgs::ArgvArgs(int count, char** array)
    : strings(array), total(count > 0 && array ? count : 0) {
    rewind();
}

// Moves on to the next string while the current one is used up and strings
// are left.  Moving past the last string leaves nothing: the position becomes
// null instead of being read from the terminating null entry, so an array
// without one is never read past its end.
void ArgvArgs::moveOn() {
    while (position && *position == 0 && left > 0) {
        ++current;
        --left;
        position = left > 0 ? *current : nullptr;
    }
}

bool ArgvArgs::hasMore() {
    return position && *position;
}

int ArgvArgs::count() {
    return left;
}

bool ArgvArgs::getFloat(float& out) {
    return takeFloat(out);
}

bool ArgvArgs::getInt(int32_t& out) {
    return takeInt(out);
}

bool ArgvArgs::getChar(char& out) {
    if (!hasMore()) return false;
    out = *position++;
    moveOn();
    return true;
}

bool ArgvArgs::getWord(char* buffer, size_t size, bool commaSeparated) {
    if (!hasMore() || !buffer || size == 0) return false;
    extractWord(buffer, position, size, commaSeparated ? ',' : 0);
    moveOn();
    return true;
}

char ArgvArgs::peek() {
    return hasMore() ? *position : 0;
}

bool ArgvArgs::isNumber() {
    char c = peek();
    return isDecimalDigit(c) || c == '-';
}

void ArgvArgs::rewind() {
    current = strings;
    left = total;
    position = left > 0 ? *current : nullptr;
    moveOn();
}

void ArgvArgs::skip() {
    if (left <= 0) return;
    ++current;
    --left;
    position = left > 0 ? *current : nullptr;
    moveOn();
}

std::string_view ArgvArgs::peekWord() {
    return wordAt(position);
}
