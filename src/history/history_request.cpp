#include "history/history_request.h"

#include <charconv>

#include "cli/command_args.h"
#include "cli/field_list.h"
#include "history/history_path.h"
#include "history/history_time_words.h"

namespace {

constexpr char kUsage[] =
    "history [--history FILE] [--from T] [--to T] [--turbine N] [--fields F,G] [--daily] "
    "[--csv|--json]";

constexpr char kTimeForms[] = "2026-12-31T10:00:00Z, 2026-12-31, now, or -30s, -15m, -2h, -7d";

// A turbine number k of TURBINE-k (1 and up), or "anemometer".
bool readDevice(const std::string& text, std::string& device) {
    if (text == "anemometer") {
        device = text;
        return true;
    }
    uint32_t k = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, k);
    if (text.empty() || error != std::errc() || end != last || k == 0) return false;
    device = std::to_string(k);
    return true;
}

}  // namespace

std::string readHistoryRequest(CommandArgs& args, int64_t now, HistoryRequest& request) {
    char word[4096];
    const auto value = [&]() -> const char* {
        return args.getWord(word, sizeof word, false) ? word : nullptr;
    };
    while (args.getWord(word, sizeof word, false)) {
        const std::string w = word;
        if (w == kHistoryFileWord) {
            if (!value() || word[0] == 0) return "history --history needs a file name";
            request.file = word;
        } else if (w == "--from" || w == "--to") {
            if (!value()) return "history " + w + " needs a time (" + kTimeForms + ")";
            const std::optional<int64_t> time = historyTimeOfWord(word, now);
            if (!time)
                return "history " + w + " cannot read the time '" + word + "' (" + kTimeForms + ")";
            (w == "--from" ? request.query.from : request.query.to) = *time;
        } else if (w == "--turbine") {
            constexpr char kNeeds[] =
                "history --turbine needs k of TURBINE-k (1 and up) or anemometer";
            const char* text = value();
            if (!text) return kNeeds;
            if (!readDevice(text, request.query.device))
                return std::string(kNeeds) + ", not '" + text + "'";
        } else if (w == "--fields") {
            if (!value() || !splitFieldList(word, request.query.fields))
                return "history --fields needs column names separated by commas (--fields "
                       "power_w,rpm)";
        } else if (w == "--daily") {
            request.daily = true;
        } else if (w == "--csv" || w == "--json") {
            const auto format =
                w == "--csv" ? HistoryRequest::Format::Csv : HistoryRequest::Format::Json;
            if (request.formatGiven && request.format != format)
                return std::string("history takes --csv or --json, not both (") + kUsage + ")";
            request.format = format;
            request.formatGiven = true;
        } else {
            return "history does not take '" + w + "' (" + kUsage + ")";
        }
    }
    if (request.query.from > request.query.to)
        return "history --from is after --to: nothing lies between them";
    if (request.daily && !request.query.fields.empty())
        return "history --daily writes the daily energy and takes no --fields";
    return "";
}
