#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/session.h"

// The pauses before the tries at reopening a lost adapter, in ms: 1, 2, 4, 8
// and 16 s, then 30 s for ever (the last pause repeats).  A test passes a
// shorter schedule.
struct ReopenBackoff {
    std::vector<int64_t> pausesMs{1000, 2000, 4000, 8000, 16000, 30000};
    // Called before each pause: a service tells its manager it is alive and
    // waiting, not hung (the site monitor feeds its watchdog here).
    std::function<void()> beforeEachPause;
    // The pause before try n (0 the first); past the end of the list, its last.
    int64_t pauseBefore(size_t attempt) const;
};

// Waits for the adapter the link lost (RadioLink::adapterGone) to come back
// at the same path (its /dev/serial/by-id name where it has one) and opens it
// again at the same speed: one try after each pause of the backoff, on the
// session's clock (the wall's, since no port is open), for as long as it
// takes.  Says once on standard error
//     turbinectl: the adapter <path> is gone; reopening
// and, when the adapter is open again,
//     turbinectl: the adapter <path> is back
// (with -v also why each try failed: "- reopening <path>: <reason>").  The
// link is then as connect leaves it (the speed, raw 8N1 without flow
// control, the exclusive hold) with the interface that was selected; connect
// sends nothing to the radio module, so nor does this.  What the site holds
// may have changed meanwhile: a caller that goes on (the site monitor, between
// its rounds) runs node discovery again.
//
// True when the adapter is open again, and at once when none was lost.
// False when the run was interrupted (SIGINT, SIGTERM: the interrupt mark
// ends the pause at once), or when the lost port is none that can be opened
// again; the loss then stays marked, and said.
bool waitForAdapter(Session& session, const ReopenBackoff& backoff = ReopenBackoff{});
