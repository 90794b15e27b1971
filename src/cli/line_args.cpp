/*
 * Reads arguments from one line through a cursor that the methods share. Looking ahead and
 * counting leave the cursor in place, while rewinding returns it to the start.
 */
#include "cli/command_args.h"
#include "cli/text_scan.h"

bool LineArgs::hasMore() {
    return position && *position;
}

// Counts from the cursor, not the line start; blanks at the end add no word.
int LineArgs::count() {
    int words = 0;
    if (!position) return 0;
    const char* p = position;
    while (*p) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        ++words;
        while (*p && !isBlank(*p)) ++p;
    }
    return words;
}

bool LineArgs::getFloat(float& out) {
    return takeFloat(out);
}

bool LineArgs::getInt(int32_t& out) {
    return takeInt(out);
}

// Takes the very next character, even a blank.
bool LineArgs::getChar(char& out) {
    if (!hasMore()) return false;
    out = *position++;
    return true;
}

bool LineArgs::getWord(char* buffer, size_t size, bool commaSeparated) {
    if (!hasMore() || !buffer || size == 0) return false;
    extractWord(buffer, position, size, commaSeparated ? ',' : 0);
    return true;
}

char LineArgs::peek() {
    return hasMore() ? *position : 0;
}

// Judges by the first character alone: "-x" passes, ".5" does not.
bool LineArgs::isNumber() {
    char c = peek();
    return isDecimalDigit(c) || c == '-';
}

void LineArgs::rewind() {
    position = start;
}

void LineArgs::skip() {
    if (!position) return;
    while (*position && !isBlank(*position)) ++position;
    while (isBlank(*position)) ++position;
}

std::string_view LineArgs::peekWord() {
    return wordAt(position);
}
