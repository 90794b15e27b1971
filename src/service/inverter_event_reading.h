#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "protocol/session.h"
#include "protocol/target.h"

// The inverter's events the monitor has not read yet.  The status record
// says how many events the inverter has logged (event_count); event n is
// read with the single-event request (0x3300, as `inv event n`), 1 the
// oldest.  The mark is the last event read (history/history_round.h's
// EventMark), so each read asks only for the events after it:
//
//   no mark yet              the newest kFirstEvents
//   mark below the count     mark+1 on, at most kEventsPerRead a time
//   mark at the count        nothing
//   mark above the count     the log was cleared or the inverter changed:
//                            read as without a mark
//
// The first event that gets no answer ends the read; the mark stays at the
// one before, so the next read asks for it again.
inline constexpr int64_t kFirstEvents = 5;
inline constexpr int64_t kEventsPerRead = 10;

// The events to read: first..last, none when first > last.
struct EventSpan {
    int64_t first = 1;
    int64_t last = 0;
};
EventSpan eventsToRead(int64_t eventCount, std::optional<int64_t> mark);

struct ReadEvent {
    int64_t index = 0;
    uint32_t address = 0;  // the inverter that answered
    Record record;         // as inv event writes it
};

struct EventReading {
    std::vector<ReadEvent> events;  // oldest first
    std::optional<int64_t> mark;    // the new mark; none when nothing was read
    std::string reason;             // why the read ended early; empty when it did not
};

// Reads the span's events from the target, one request each.
EventReading readInverterEvents(Session& session, const Target& target, EventSpan span);
