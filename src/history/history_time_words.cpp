#include "history/history_time_words.h"

#include <charconv>

#include "core/utc_time_text.h"

namespace {

struct TimeUnit {
    char letter;
    int64_t seconds;
};
constexpr TimeUnit kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};

// A hundred years back is as far as a relative time goes.
constexpr int64_t kLongestBackSeconds = int64_t{100} * 366 * 86400;

}  // namespace

std::optional<int64_t> historyTimeOfWord(std::string_view text, int64_t now) {
    if (text == "now") return now;
    if (text.size() == 10) return isoUtcSeconds(std::string(text) + "T00:00:00Z");
    if (text.size() >= 3 && text[0] == '-') {
        for (const TimeUnit& unit : kUnits) {
            if (text.back() != unit.letter) continue;
            int64_t count = 0;
            const char* first = text.data() + 1;
            const char* last = text.data() + text.size() - 1;
            const auto [end, error] = std::from_chars(first, last, count);
            if (error != std::errc() || end != last || count < 0 ||
                count > kLongestBackSeconds / unit.seconds)
                return std::nullopt;
            return now - count * unit.seconds;
        }
        return std::nullopt;
    }
    return isoUtcSeconds(text);
}
