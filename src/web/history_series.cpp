#include "web/history_series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/utc_time_text.h"
#include "history/history_time_words.h"
#include "web/site_json.h"

namespace {

using Json = nlohmann::ordered_json;

const std::string* parameter(const std::multimap<std::string, std::string>& parameters,
                             const char* name) {
    const auto found = parameters.find(name);
    return found == parameters.end() ? nullptr : &found->second;
}

std::string refused(const char* name, const std::string& value, const char* why) {
    return "history parameter " + std::string(name) + "='" + value + "': " + why;
}

bool validDevice(const std::string& device) {
    if (device == "anemometer") return true;
    if (device.empty() || device.size() > 4 || device.front() == '0') return false;
    return std::all_of(device.begin(), device.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validField(const std::string& field) {
    return !field.empty() && field.size() <= 64 &&
           std::all_of(field.begin(), field.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

}  // namespace

std::string readHistorySeriesQuery(const std::multimap<std::string, std::string>& parameters,
                                   int64_t now, HistorySeriesQuery& query) {
    for (const auto& [name, value] : parameters) {
        if (name != "turbine" && name != "from" && name != "to" && name != "fields" &&
            name != "step")
            return "history parameter '" + name + "' is not one of turbine, from, to, fields, step";
    }
    const std::string* turbine = parameter(parameters, "turbine");
    if (!turbine) return "history needs the parameter turbine (k of TURBINE-k, or anemometer)";
    if (!validDevice(*turbine))
        return refused("turbine", *turbine, "k of TURBINE-k (1 and up), or anemometer");
    query.device = *turbine;

    query.to = now;
    query.from = now - 24 * 3600;
    for (const char* name : {"from", "to"}) {
        const std::string* text = parameter(parameters, name);
        if (!text) continue;
        const std::optional<int64_t> time = historyTimeOfWord(*text, now);
        if (!time)
            return refused(name, *text, "a time as 2026-12-31T10:00:00Z, 2026-12-31, now or -2h");
        (std::string(name) == "from" ? query.from : query.to) = *time;
    }
    if (query.from > query.to)
        return refused("from", *parameter(parameters, "from"), "comes after to");

    query.fields.clear();
    if (const std::string* fields = parameter(parameters, "fields")) {
        size_t start = 0;
        while (start <= fields->size()) {
            const size_t comma = std::min(fields->find(',', start), fields->size());
            const std::string field = fields->substr(start, comma - start);
            if (!validField(field))
                return refused("fields", *fields,
                               "field names of lower-case letters, digits and _");
            query.fields.push_back(field);
            start = comma + 1;
        }
        if (query.fields.size() > 16) return refused("fields", *fields, "at most 16 fields");
    } else {
        query.fields.push_back("power_w");
    }

    const int64_t span = query.to - query.from + 1;
    query.step = std::max<int64_t>(1, (span + kMostHistoryPoints - 1) / kMostHistoryPoints);
    if (const std::string* step = parameter(parameters, "step")) {
        int64_t seconds = 0;
        const char* end = step->data() + step->size();
        const auto [stop, error] = std::from_chars(step->data(), end, seconds);
        if (step->empty() || error != std::errc() || stop != end || seconds < 1)
            return refused("step", *step, "whole seconds, 1 and up");
        if ((span + seconds - 1) / seconds > kMostHistoryPoints)
            return refused("step", *step, "gives more than 2000 points from from to to");
        query.step = seconds;
    }
    return "";
}

std::vector<HistoryBucket> bucketPoints(const std::vector<HistoryReader::Point>& points,
                                        int64_t from, int64_t step) {
    std::vector<HistoryBucket> buckets;
    int64_t count = 0;
    double sum = 0;
    for (const HistoryReader::Point& point : points) {
        const std::optional<double> value = sqlNumber(point.value);
        if (!value || !std::isfinite(*value) || point.time < from) continue;
        const int64_t start = from + (point.time - from) / step * step;
        if (buckets.empty() || buckets.back().time != start) {
            if (!buckets.empty()) buckets.back().mean = sum / static_cast<double>(count);
            buckets.push_back(HistoryBucket{start, *value, *value, *value});
            count = 0;
            sum = 0;
        }
        HistoryBucket& bucket = buckets.back();
        bucket.min = std::min(bucket.min, *value);
        bucket.max = std::max(bucket.max, *value);
        sum += *value;
        ++count;
    }
    if (!buckets.empty()) buckets.back().mean = sum / static_cast<double>(count);
    return buckets;
}

HistorySeriesAnswer historySeriesJson(HistoryReader& reader, const HistorySeriesQuery& query) {
    const std::optional<std::vector<std::string>> devices = reader.devices();
    if (!devices) return {500, errorJson(reader.reason())};
    if (std::find(devices->begin(), devices->end(), query.device) == devices->end())
        return {404, errorJson("history parameter turbine='" + query.device +
                               "': the history holds no such device")};
    const std::optional<std::optional<int64_t>> oldestRaw = reader.oldestRawTime(query.device);
    if (!oldestRaw) return {500, errorJson(reader.reason())};
    try {
        Json series = Json::array();
        for (const std::string& field : query.fields) {
            // Minute averages before the oldest raw row, raw rows from there;
            // a minute that ends after the oldest raw row is left to the raw
            // rows, as the history's export does.
            std::vector<HistoryReader::Point> points;
            const int64_t rawFrom = oldestRaw->value_or(query.to + 1);
            const int64_t lastMinute = *oldestRaw ? std::min(query.to, rawFrom - 60) : query.to;
            if (query.from <= lastMinute) {
                auto minutes = reader.minutePoints(query.device, field, query.from, lastMinute);
                if (!minutes) return {500, errorJson(reader.reason())};
                points = std::move(*minutes);
            }
            if (rawFrom <= query.to) {
                auto raw =
                    reader.rawPoints(query.device, field, std::max(query.from, rawFrom), query.to);
                if (!raw) return {500, errorJson(reader.reason())};
                points.insert(points.end(), raw->begin(), raw->end());
            }
            Json times = Json::array(), mins = Json::array(), maxes = Json::array(),
                 means = Json::array();
            for (const HistoryBucket& bucket : bucketPoints(points, query.from, query.step)) {
                times.push_back(bucket.time);
                mins.push_back(bucket.min);
                maxes.push_back(bucket.max);
                means.push_back(bucket.mean);
            }
            Json one = Json::object();
            one["field"] = field;
            one["time"] = times;
            one["min"] = mins;
            one["max"] = maxes;
            one["mean"] = means;
            series.push_back(one);
        }
        Json object = Json::object();
        object["turbine"] = query.device;
        object["from"] = isoUtcText(query.from);
        object["to"] = isoUtcText(query.to);
        object["step_s"] = query.step;
        object["series"] = series;
        return {200, object.dump(-1, ' ', false, Json::error_handler_t::replace)};
    } catch (const std::exception& error) {
        return {500, errorJson(std::string("the history could not be written as JSON: ") +
                               error.what())};
    }
}
