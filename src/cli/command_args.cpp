#include "cli/command_args.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "cli/text_scan.h"

void extractWord(char* out, const char*& position, size_t size, char separator) {
    size_t stored = 0;
    if (position) {
        while (*position && !isBlank(*position) && (separator == 0 || *position != separator)) {
            // Characters beyond the buffer are passed over, so the cursor still
            // ends up after the whole word.
            if (out && stored + 1 < size) out[stored++] = *position;
            ++position;
        }
    }
    if (out && size > 0) out[stored] = 0;
    if (!position) return;
    if (separator != 0 && *position == separator) ++position;
    while (isBlank(*position)) ++position;
}

std::string_view wordAt(const char* position) {
    if (!position) return {};
    size_t length = 0;
    while (position[length] && !isBlank(position[length])) ++length;
    return std::string_view(position, length);
}

PathTaken CommandArgs::getPath(char* buffer, size_t size) {
    if (!buffer || size == 0) return PathTaken::Missing;
    buffer[0] = 0;
    const std::string_view path = peekWord();
    if (path.empty()) return PathTaken::Missing;
    if (path.size() < size) {
        getWord(buffer, size, false);
        return PathTaken::Taken;
    }
    std::fprintf(stderr,
                 "turbinectl: %.*s: a path of %zu characters, longer than the %zu this command "
                 "takes\n",
                 static_cast<int>(path.size()), path.data(), path.size(), size - 1);
    getWord(buffer, size, false);  // passes the whole word over
    buffer[0] = 0;
    return PathTaken::TooLong;
}

bool CommandArgs::takeInt(int32_t& out) {
    char c = peek();
    if (!hasMore() || !(isDecimalDigit(c) || c == '-')) return false;
    char word[16];
    getWord(word, sizeof word, true);
    // Base 0: decimal, "0x" hexadecimal, leading 0 octal; the conversion stops
    // at the first character that does not fit.  Values beyond 32 bits are
    // held at the nearest limit, as a 32-bit long would hold them.
    long long value = std::strtoll(word, nullptr, 0);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

bool CommandArgs::takeFloat(float& out) {
    char c = peek();
    if (!hasMore() || !(isDecimalDigit(c) || c == '-' || c == '.')) return false;
    char word[64];
    getWord(word, sizeof word, true);
    // strtof rather than a narrowed strtod: an out-of-range value becomes
    // HUGE_VALF instead of an undefined double-to-float conversion.
    out = std::strtof(word, nullptr);
    return true;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes stored for the single-letter escapes after a backslash.
struct SimpleEscape {
    char letter;
    char stored;
};
constexpr SimpleEscape kSimpleEscapes[] = {
    {'"', '"'},  {'\\', '\\'}, {'0', '\0'}, {'a', '\a'}, {'b', '\b'},
    {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
};

}  // namespace

bool CommandArgs::getString(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    if (peek() != '"') return getWord(buffer, size, false);
    char c = 0;
    getChar(c);  // the opening quote
    size_t stored = 0;
    while (stored + 1 < size && getChar(c)) {
        if (c == '"') break;
        if (c != '\\') {
            buffer[stored++] = c;
            continue;
        }
        char escape = 0;
        if (!getChar(escape)) break;
        if (escape == 'x') {
            // Both characters after the x are consumed even when they are not
            // hexadecimal digits; nothing is stored for a malformed pair.
            char high = 0;
            char low = 0;
            if (!getChar(high) || !getChar(low)) break;
            int h = hexValue(high);
            int l = hexValue(low);
            if (h >= 0 && l >= 0) buffer[stored++] = static_cast<char>(h * 16 + l);
            continue;
        }
        for (const SimpleEscape& e : kSimpleEscapes) {
            if (e.letter == escape) {
                buffer[stored++] = e.stored;
                break;
            }
        }
    }
    buffer[stored] = 0;
    return true;
}
