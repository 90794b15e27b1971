#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

// What `watch --mqtt` puts on the broker.
//
//   PREFIX/<node>/status             one poll's JSON object, QoS 1, retained;
//                                    node: the turbine number, or "anemometer"
//   PREFIX/poller/<client id>/state  "online" / "offline", QoS 1, retained;
//                                    "offline" is also the will
//
// The status object is the watch object of --json (docs/json.md) with
// "round" added as its last member: the watch round it belongs to, from 1,
// so a reader can tell a resent message from a new poll of the same second.

std::string statusTopic(const std::string& prefix, const std::string& node);
std::string stateTopic(const std::string& prefix, const std::string& clientId);

inline constexpr const char* kOnlinePayload = "online";
inline constexpr const char* kOfflinePayload = "offline";

std::string statusPayload(const Record& record, int64_t hostTime, long round);
std::string failurePayload(const RecordFailure& failure, int64_t hostTime, long round);
