#include "web/site_json.h"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/utc_time_text.h"
#include "output/json_record_writer.h"

// nlohmann-json may throw; nothing here lets an exception leave this file.

namespace {

using Json = nlohmann::ordered_json;

std::string oneLine(const Json& object) {
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The record as --json writes it, parsed back so it nests in a body: the
// writer's own encoding, so the two cannot differ.
Json recordObject(const Record& record, int64_t time) {
    return Json::parse(jsonRecordLine(record, time));
}

Json timeOrNull(int64_t time) {
    return time > 0 ? Json(isoUtcText(time)) : Json(nullptr);
}

Json ageOrNull(int64_t time, int64_t now) {
    return time > 0 ? Json(now > time ? now - time : 0) : Json(nullptr);
}

Json textOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

Json figuresObject(const NamedValues& figures) {
    // The figures are flat numbers and texts; the record writer's encoding
    // of a record with them alone gives the same values.
    Record carrier;
    carrier.fields = figures;
    Json all = recordObject(carrier, 0);
    Json figuresOnly = Json::object();
    for (const NamedValue& figure : figures) figuresOnly[figure.name] = all[figure.name];
    return figuresOnly;
}

const RecordValue* fieldOf(const Record& record, const char* name) {
    for (const NamedValue& field : record.fields)
        if (field.name == name) return &field.value;
    return nullptr;
}

std::optional<double> numberOf(const RecordValue* value) {
    if (!value) return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(value); d && std::isfinite(*d)) return *d;
    return std::nullopt;
}

Json turbineObject(const TurbineView& view, int64_t now) {
    Json object = Json::object();
    object["node"] = view.node;
    object["address"] = view.address ? Json(view.address) : Json(nullptr);
    object["reachable"] = view.reachable;
    object["last_answer_time"] = timeOrNull(view.lastAnswerTime);
    object["data_age_s"] = ageOrNull(view.lastAnswerTime, now);
    object["reason"] = textOrNull(view.lastReason);
    Json link = Json::object();
    link["verdict"] = textOrNull(view.linkVerdict);
    link["figures"] = figuresObject(view.linkFigures);
    object["link"] = link;
    object["record"] = view.lastAnswerTime > 0 ? recordObject(view.lastRecord, view.lastAnswerTime)
                                               : Json(nullptr);
    return object;
}

Json anemometerObject(const AnemometerView& view, int64_t now, double windPerCount) {
    Json object = Json::object();
    object["present"] = view.present;
    object["reachable"] = view.reachable;
    object["last_answer_time"] = timeOrNull(view.lastAnswerTime);
    object["data_age_s"] = ageOrNull(view.lastAnswerTime, now);
    object["reason"] = textOrNull(view.lastReason);
    object["wind_per_count_m_s"] = windPerCount;
    const std::optional<double> mean =
        view.lastAnswerTime > 0 ? numberOf(fieldOf(view.lastRecord, "count_mean")) : std::nullopt;
    object["wind_m_s"] = mean ? Json(*mean * windPerCount) : Json(nullptr);
    object["record"] = view.lastAnswerTime > 0 ? recordObject(view.lastRecord, view.lastAnswerTime)
                                               : Json(nullptr);
    return object;
}

Json adapterObject(const SiteSnapshot& snapshot) {
    Json object = Json::object();
    object["present"] = snapshot.adapterPresent;
    object["path"] = textOrNull(snapshot.adapterPath);
    return object;
}

Json eventObject(const EventView& event) {
    Json object = Json::object();
    object["node"] = event.node;
    object["address"] = event.address;
    object["index"] = event.index;
    object["seen_time"] = timeOrNull(event.seenTime);
    object["record"] = recordObject(event.record, event.seenTime);
    return object;
}

bool eventWanted(const EventView& event, EventsSince since) {
    switch (since.kind) {
        case EventsSince::Kind::All:
            return true;
        case EventsSince::Kind::Index:
            return event.index > since.value;
        case EventsSince::Kind::Time:
            return event.seenTime >= since.value;
    }
    return true;
}

std::string encodingFailed(const std::exception& error) {
    return errorJson(std::string("the answer could not be written as JSON: ") + error.what());
}

}  // namespace

std::string siteJson(const SiteSnapshot& snapshot, int64_t now, double windPerCount) {
    try {
        Json object = Json::object();
        object["api_version"] = 1;
        object["round"] = snapshot.round;
        object["round_time"] = timeOrNull(snapshot.roundTime);
        object["adapter"] = adapterObject(snapshot);
        Json turbines = Json::array();
        for (const TurbineView& view : snapshot.turbines)
            turbines.push_back(turbineObject(view, now));
        object["turbines"] = turbines;
        object["anemometer"] = anemometerObject(snapshot.anemometer, now, windPerCount);
        Json counters = Json::object();
        counters["polls"] = snapshot.counters.polls;
        counters["answered"] = snapshot.counters.answered;
        counters["failed"] = snapshot.counters.failed;
        counters["overruns"] = snapshot.counters.overruns;
        object["counters"] = counters;
        return oneLine(object);
    } catch (const std::exception& error) {
        return encodingFailed(error);
    }
}

std::optional<std::string> turbineRecordJson(const SiteSnapshot& snapshot, uint32_t address) {
    for (const TurbineView& view : snapshot.turbines) {
        if (address == 0 || view.address != address || view.lastAnswerTime <= 0) continue;
        try {
            return jsonRecordLine(view.lastRecord, view.lastAnswerTime);
        } catch (const std::exception& error) {
            return encodingFailed(error);
        }
    }
    return std::nullopt;
}

std::string eventsJson(const SiteSnapshot& snapshot, EventsSince since) {
    try {
        Json events = Json::array();
        for (const EventView& event : snapshot.events)
            if (eventWanted(event, since)) events.push_back(eventObject(event));
        Json object = Json::object();
        object["round"] = snapshot.round;
        object["events"] = events;
        return oneLine(object);
    } catch (const std::exception& error) {
        return encodingFailed(error);
    }
}

std::string roundRecordJson(const Record& record, int64_t roundTime) {
    try {
        return jsonRecordLine(record, roundTime);
    } catch (const std::exception& error) {
        return encodingFailed(error);
    }
}

std::string adapterJson(const SiteSnapshot& snapshot) {
    try {
        return oneLine(adapterObject(snapshot));
    } catch (const std::exception& error) {
        return encodingFailed(error);
    }
}

std::string errorJson(const std::string& reason) {
    try {
        Json object = Json::object();
        object["error"] = reason;
        return oneLine(object);
    } catch (const std::exception&) {
        return "{\"error\":\"the reason could not be written as JSON\"}";
    }
}
