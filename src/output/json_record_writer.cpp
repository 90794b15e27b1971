#include "output/json_record_writer.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <exception>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "core/utc_time_text.h"

// nlohmann-json may throw; nothing here lets an exception leave this file.

namespace {

using Json = nlohmann::ordered_json;

Json fieldsObject(const NamedValues& fields);

Json valueJson(const RecordValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) return nullptr;
                return v;
            } else if constexpr (std::is_same_v<T, RecordEntries>) {
                Json list = Json::array();
                for (const NamedValues& entry : v) list.push_back(fieldsObject(entry));
                return list;
            } else {
                return v;
            }
        },
        value);
}

Json fieldsObject(const NamedValues& fields) {
    Json object = Json::object();
    for (const NamedValue& field : fields) object[field.name] = valueJson(field.value);
    return object;
}

Json commonFields(const std::string& command, uint32_t turbine, int64_t hostTime, bool ok) {
    Json object = Json::object();
    object["command"] = command;
    object["turbine"] = turbine;
    object["host_time"] = isoUtcText(hostTime);
    object["ok"] = ok;
    return object;
}

std::string oneLine(const Json& object) {
    // replace: a stray byte from a reply must not cost the whole line.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string jsonRecordLine(const Record& record, int64_t hostTime) {
    Json object = commonFields(record.command, record.turbine, hostTime, true);
    for (const NamedValue& field : record.fields) object[field.name] = valueJson(field.value);
    return oneLine(object);
}

std::string jsonFailureLine(const RecordFailure& failure, int64_t hostTime) {
    Json object = commonFields(failure.command, failure.turbine, hostTime, false);
    for (const NamedValue& field : failure.fields) object[field.name] = valueJson(field.value);
    object["reason"] = failure.reason;
    return oneLine(object);
}

int64_t hostClockNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

void JsonRecordWriter::writeRecord(const Record& record) {
    std::string line;
    try {
        line = jsonRecordLine(record, clock());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "turbinectl: the '%s' record could not be written as JSON (%s)\n",
                     record.command.c_str(), error.what());
        lost.lost = true;
        return;
    }
    writeLine(line);
}

void JsonRecordWriter::writeFailure(const RecordFailure& failure) {
    std::string line;
    try {
        line = jsonFailureLine(failure, clock());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "turbinectl: the '%s' failure could not be written as JSON (%s)\n",
                     failure.command.c_str(), error.what());
        lost.lost = true;
        return;
    }
    writeLine(line);
}

void JsonRecordWriter::writeLine(const std::string& line) {
    // The reason is taken here: stdio forgets it once the flush has failed.
    errno = 0;
    const bool written = std::fputs(line.c_str(), out) != EOF && std::fputc('\n', out) != EOF &&
                         std::fflush(out) == 0;
    if (!written && !lost.error) {
        lost.lost = true;
        lost.error = errno;
    }
}

RecordWriter::LostOutput JsonRecordWriter::takeLostOutput() {
    const LostOutput taken = lost;
    lost = LostOutput();
    return taken;
}
