#include "core/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace {

void appendFormatted(std::string& out, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char local[256];
    const int n = std::vsnprintf(local, sizeof local, format, args);
    if (n > 0 && static_cast<size_t>(n) < sizeof local) {
        out.append(local, static_cast<size_t>(n));
    } else if (n > 0) {
        const size_t start = out.size();
        out.resize(start + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, again);
        out.resize(start + static_cast<size_t>(n));
    }
    va_end(again);
}

}  // namespace

std::string formatText(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    appendFormatted(out, format, args);
    va_end(args);
    return out;
}

void appendText(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(out, format, args);
    va_end(args);
}
