#pragma once
#include <cstdint>
#include <string>

#include "cli/record_publisher.h"
#include "history/history_writer.h"
#include "protocol/session.h"
#include "service/service_notifier.h"
#include "web/site_snapshot.h"

// The site monitor's poll loop (docs/monitor-service.md): every turbine of
// the site and the anemometer each round, as watch polls them; each round
// one transaction of the history, the rows to the broker, a snapshot on the
// board and a notice to the service manager.

struct MonitorSettings {
    int64_t intervalMs = 10000;
    long rounds = 0;       // 0: until SIGTERM or SIGINT
    long linkEvery = 60;   // link figures of every turbine module each this many rounds; 0: never
    long eventsEvery = 6;  // new inverter events each this many rounds; 0: never
    bool anemometer = true;
};

// Where the rounds go.  The history is required; the others may be null.
// The board is the one thing shared with other threads: each completed round
// publishes a copy of the snapshot there, and the end closes it.
struct MonitorSinks {
    HistoryWriter* history = nullptr;
    RecordPublisher* publisher = nullptr;
    SnapshotBoard* board = nullptr;
    const ServiceNotifier* notifier = nullptr;
};

struct MonitorTally {
    long rounds = 0;  // rounds completed and written
    long polls = 0;
    long answers = 0;
    long failures = 0;
    long overruns = 0;  // rounds that took longer than the interval
    // Why the monitor stopped on its own (discovery failed, the history
    // refused a round); empty when its rounds were done or a signal ended it.
    std::string fault;
};

// The most events the snapshot keeps, newest last.
inline constexpr size_t kSnapshotEvents = 100;

// Discovers the site and runs rounds until `settings.rounds` are done, a
// signal ends the run, or a fault stops it.  A round cut short by the signal
// is dropped whole: nothing of it reaches the history, the board or the
// service manager.
MonitorTally runMonitor(CommandContext& context, const MonitorSettings& settings,
                        MonitorSinks& sinks);

// The overrun line (without "turbinectl: " and the line end):
// "monitor round 7 took 12.5 s, longer than the interval of 10 s; the next round starts now"
std::string overrunText(long round, int64_t tookMs, int64_t intervalMs);

// The STATUS= text of a round's notice:
// "3 of 3 turbines reachable; round 17 ended 2026-12-14T12:00:10Z; adapter /dev/ttyUSB0"
std::string serviceStatusText(const SiteSnapshot& snapshot);
