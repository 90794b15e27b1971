#include "fleet/mqtt_messages.h"

#include "output/json_record_writer.h"

namespace {

// The JSON line is one object, so the member goes in before its closing brace.
std::string withRound(std::string object, long round) {
    if (object.empty() || object.back() != '}') return object;
    object.pop_back();
    object += ",\"round\":" + std::to_string(round) + "}";
    return object;
}

}  // namespace

std::string statusTopic(const std::string& prefix, const std::string& node) {
    return prefix + "/" + node + "/status";
}

std::string stateTopic(const std::string& prefix, const std::string& clientId) {
    return prefix + "/poller/" + clientId + "/state";
}

std::string statusPayload(const Record& record, int64_t hostTime, long round) {
    return withRound(jsonRecordLine(record, hostTime), round);
}

std::string failurePayload(const RecordFailure& failure, int64_t hostTime, long round) {
    return withRound(jsonFailureLine(failure, hostTime), round);
}
