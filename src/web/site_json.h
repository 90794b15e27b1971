#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "web/site_snapshot.h"

// The JSON bodies of the API v1 read from a snapshot (docs/api.md).  A record
// inside them is the object --json writes (output/json_record_writer.h), its
// host_time the time of the poll that made it.  Each body is one line; text
// that is not valid UTF-8 has its bad bytes replaced.

// /api/v1/site: the round, the adapter, every turbine with its data age at
// `now`, its reachability, last record and link verdict, the anemometer with
// its wind speed by `windPerCount`, and the poll counters.
std::string siteJson(const SiteSnapshot& snapshot, int64_t now, double windPerCount);

// /api/v1/turbines/<address>: the last record of the turbine of that inverter
// address, exactly the line --json wrote for it; nothing for an address no
// turbine of the snapshot has answered with.
std::optional<std::string> turbineRecordJson(const SiteSnapshot& snapshot, uint32_t address);

// /api/v1/events: the events of the snapshot after an event index, or seen
// at or after a time.
struct EventsSince {
    enum class Kind { All, Index, Time } kind = Kind::All;
    int64_t value = 0;
};
std::string eventsJson(const SiteSnapshot& snapshot, EventsSince since);

// The data of one "record" event of /events: a record of the round.
std::string roundRecordJson(const Record& record, int64_t roundTime);
// The data of an "adapter" event: {"present":true,"path":"..."}.
std::string adapterJson(const SiteSnapshot& snapshot);

// {"error":"..."}: the body of every refusal.
std::string errorJson(const std::string& reason);
