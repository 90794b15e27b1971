#include "sim/sim_options.h"

#include <cerrno>
#include <cstdlib>

namespace {

enum class ValueKind { Probability, Count, Signed, Flag, Path };

// The limit is consulted for Count keys alone; the other kinds have their ranges fixed in
// checkValue().
struct OptionKey {
    const char* name;
    ValueKind kind;
    int64_t max;  // upper limit of a count
};

// Every key the site understands; anything else is refused so that a typo
// does not silently run a different site.
constexpr OptionKey kKeys[] = {
    {"seed", ValueKind::Count, 0xFFFFFFFFll},
    {"loss", ValueKind::Probability, 0},
    {"loss-up", ValueKind::Probability, 0},
    {"loss-down", ValueKind::Probability, 0},
    {"corrupt", ValueKind::Probability, 0},
    {"duplicate", ValueKind::Probability, 0},
    {"txfail", ValueKind::Probability, 0},
    {"late", ValueKind::Probability, 0},
    {"late-ms", ValueKind::Count, 60000},
    {"status-reorder", ValueKind::Probability, 0},
    {"status-dup", ValueKind::Probability, 0},
    {"txfail-at", ValueKind::Count, 0x7FFFFFFFll},
    {"radio-buffers", ValueKind::Count, 64},
    {"hop", ValueKind::Count, 10000},
    {"baud", ValueKind::Count, 4000000},
    {"turbines", ValueKind::Count, 20},
    {"anemometer", ValueKind::Flag, 1},
    {"silent", ValueKind::Flag, 1},
    // Inverters that answer nothing: bit k set silences turbine k (1..20).
    {"silent-turbines", ValueKind::Count, 0x1FFFFE},
    {"clock-offset", ValueKind::Signed, 0},
    {"keylocked", ValueKind::Flag, 1},
    {"bufcrc-fail", ValueKind::Count, 1000000},
    {"spwrite-fail", ValueKind::Count, 1000000},
    {"seq-echo", ValueKind::Flag, 1},
    {"spwrite-lost", ValueKind::Count, 1000000},
    {"table-t", ValueKind::Count, 2},
    // In process only: the site's time is virtual (core/clock.h).
    {"virtual-time", ValueKind::Flag, 1},
    // In process only: the file the site keeps its state in between runs.
    {"state", ValueKind::Path, 4096},
    // Answers from a recording (--record) instead of the simulated network,
    // with its delays divided by replay-speed (0: none).
    {"replay", ValueKind::Path, 4096},
    // A file whose line "silent-turbines=M" is read again whenever it
    // changes: a test silences a turbine while a run goes on.
    {"control", ValueKind::Path, 4096},
    {"replay-speed", ValueKind::Count, 1000},
    // Unanswered single-event requests: bit n set silences event n (1..62).
    {"silent-events", ValueKind::Count, 0x7FFFFFFFFFFFFFFFll},
};

const OptionKey* findKey(const std::string& name) {
    for (const OptionKey& key : kKeys)
        if (name == key.name) return &key;
    return nullptr;
}

// The digits are checked by hand because strtoll would accept leading spaces and stop quietly at
// the x in "12x". A lone sign is refused as well.
bool wholeNumber(const std::string& text, bool allowSign, int64_t& value) {
    if (text.empty()) return false;
    size_t first = (allowSign && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (first >= text.size()) return false;
    for (size_t i = first; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool probability(const std::string& text) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double p = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "0.5x", and the range comparisons are false for
    // "nan", so that is refused too.
    return errno == 0 && end && *end == 0 && p >= 0.0 && p <= 1.0;
}

// Checks one value against the kind of its key; the message names the key
// and says what it takes.
bool checkValue(const OptionKey& key, const std::string& value, std::string& error) {
    int64_t n = 0;
    switch (key.kind) {
        case ValueKind::Probability:
            if (probability(value)) return true;
            error = "option " + std::string(key.name) + " takes a probability from 0 to 1, not '" +
                    value + "'";
            return false;
        case ValueKind::Flag:
            if (value == "0" || value == "1") return true;
            error = "option " + std::string(key.name) + " takes 0 or 1, not '" + value + "'";
            return false;
        case ValueKind::Signed:
            if (wholeNumber(value, true, n) && n > -4000000000ll && n < 4000000000ll) return true;
            error = "option " + std::string(key.name) + " takes a whole number of seconds, not '" +
                    value + "'";
            return false;
        case ValueKind::Path:
            if (!value.empty() && value.size() <= static_cast<size_t>(key.max)) return true;
            error = "option " + std::string(key.name) + " takes a file path, not '" + value + "'";
            return false;
        case ValueKind::Count:
            if (wholeNumber(value, false, n) && n <= key.max) return true;
            error = "option " + std::string(key.name) + " takes a whole number from 0 to " +
                    std::to_string(key.max) + ", not '" + value + "'";
            return false;
    }
    return false;
}

}  // namespace

bool SimOptions::parse(const std::string& text, std::string& error) {
    // Items collect here and replace the stored values only once the whole text is good, so a
    // refused text leaves the earlier options unchanged.
    std::map<std::string, std::string> parsed;
    size_t start = 0;
    // The <= lets an empty text, or one ending in a comma, come round once more with an empty
    // item, which ends the loop below. An empty item anywhere else, as in "seed=1,,hop=2", is an
    // error.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) {
            if (comma == text.size()) break;
            error = "empty option in '" + text + "'";
            return false;
        }
        // The split is at the first equals sign; a second one stays in the value and fails its
        // check.
        size_t equals = item.find('=');
        if (equals == std::string::npos) {
            error = "option '" + item + "' needs a value (key=value)";
            return false;
        }
        std::string key = item.substr(0, equals);
        std::string value = item.substr(equals + 1);
        const OptionKey* known = findKey(key);
        if (!known) {
            error = "unknown option '" + key + "'";
            return false;
        }
        if (!checkValue(*known, value, error)) return false;
        // A key given twice keeps its last value.
        parsed[key] = value;
    }
    values = parsed;
    return true;
}

std::string SimOptions::text(const std::string& key, const std::string& fallback) const {
    auto found = values.find(key);
    return found == values.end() ? fallback : found->second;
}

double SimOptions::number(const std::string& key, double fallback) const {
    auto found = values.find(key);
    if (found == values.end()) return fallback;
    char* end = nullptr;
    double v = std::strtod(found->second.c_str(), &end);
    // The fallback also covers text that is empty or not wholly a number.
    return end && *end == 0 && end != found->second.c_str() ? v : fallback;
}

int64_t SimOptions::integer(const std::string& key, int64_t fallback) const {
    auto found = values.find(key);
    if (found == values.end()) return fallback;
    int64_t v = 0;
    // Fractions do not count as whole numbers: a stored "0.5" read through this method gives the
    // fallback, so probabilities need number().
    return wholeNumber(found->second, true, v) ? v : fallback;
}
