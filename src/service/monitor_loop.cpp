#include "service/monitor_loop.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "anemometer/anemometer_query.h"
#include "core/interrupt.h"
#include "core/utc_time_text.h"
#include "history/watch_history_rows.h"
#include "monitor/status_handler.h"
#include "protocol/exchange_result.h"
#include "service/inverter_event_reading.h"
#include "site/adapter_reopen.h"
#include "site/link_check.h"
#include "watch/watch_row.h"
#include "watch/watch_targets.h"

namespace {

// Seconds of a count of milliseconds in their shortest form: 10, 0.05, 12.5.
std::string secondsText(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// One device of the site the monitor polls.
struct MonitoredDevice {
    WatchedDevice kind = WatchedDevice::Turbine;
    uint32_t number = 0;  // k of TURBINE-k; 0 for the anemometer
    RadioAddress radio;
    std::string name;  // the history's and the broker's name of it: "2", "anemometer"
    std::optional<int64_t> eventCount;  // the last answered status's event_count
};

// A poll decoded whole while its exchange's result lives: the status
// record's reply is a view into that result.
struct DevicePoll {
    bool cut = false;  // the signal cut the exchange short: no poll
    bool answered = false;
    int64_t hostTime = 0;
    uint32_t address = 0;  // the inverter that answered
    std::string reason;
    Record record;          // answered: the watch record
    RecordFailure failure;  // not answered: the watch failure
    HistoryRow historyRow;
};

// A poll as watch makes it: inverter 0 behind the turbine's module (whichever
// inverter sits there answers), the anemometer through the text interface.
DevicePoll pollDevice(CommandContext& context, const MonitoredDevice& device) {
    Target target = context.target.behindModule(device.radio);
    if (device.kind == WatchedDevice::Anemometer) target.interface = 'a';
    const ExchangeResult result = device.kind == WatchedDevice::Anemometer
                                      ? askAnemometerCounts(context.session, target)
                                      : requestStatus(context.session, target);
    DevicePoll out;
    out.cut = result.status == ExchangeStatus::Interrupted || interrupted();
    if (out.cut) return out;
    WatchPoll poll;
    poll.hostTime = context.session.link.clock().calendarSeconds();
    poll.device = device.kind;
    poll.node = device.number;
    poll.askedTurbine = result.turbine;
    poll.answered = result.answered();
    if (poll.answered) {
        if (device.kind == WatchedDevice::Turbine) {
            poll.reply = result.reply.view();
        } else {
            poll.counts = anemometerCounts(result);
        }
    } else {
        poll.reason = exchangeFailureReason(result);
    }
    out.answered = poll.answered;
    out.hostTime = poll.hostTime;
    out.address = poll.answered ? result.reply.address : 0;
    out.reason = poll.reason;
    if (poll.answered) {
        out.record = watchRow(poll).record;
    } else {
        out.failure = watchFailure(poll);
    }
    out.historyRow = watchHistoryRow(poll);
    return out;
}

std::optional<int64_t> integerField(const Record& record, const char* name) {
    for (const NamedValue& field : record.fields)
        if (field.name == name)
            if (const int64_t* n = std::get_if<int64_t>(&field.value)) return *n;
    return std::nullopt;
}

class MonitorRun {
  public:
    MonitorRun(CommandContext& context, const MonitorSettings& settings, MonitorSinks& sinks)
        : context(context), settings(settings), sinks(sinks), clock(context.session.link.clock()) {}

    MonitorTally run();

  private:
    bool discover();
    enum class RoundEnd { Done, Stopped, AdapterGone };
    RoundEnd runRound(long round);
    bool awaitAdapter(long round);
    void pollEvents(int64_t now, std::vector<EventMark>& marks);
    void checkLinks();
    void notify(const std::string& lines);

    CommandContext& context;
    const MonitorSettings& settings;
    MonitorSinks& sinks;
    Clock& clock;
    std::vector<MonitoredDevice> devices;
    std::map<std::string, std::optional<int64_t>> eventMarks;  // read from the history once
    SiteSnapshot snapshot;
    MonitorTally tally;
    bool notifyFailed = false;
};

bool MonitorRun::discover() {
    WatchedSite site;
    if (!discoverSite(context.session, context.target, site, settings.anemometer)) {
        tally.fault = "node discovery failed: the local radio module did not answer";
        return false;
    }
    if (site.turbines.empty()) {
        tally.fault = "node discovery found no turbine (no node named TURBINE-k)";
        return false;
    }
    devices.clear();
    snapshot.turbines.clear();
    for (const WatchedTurbine& turbine : site.turbines) {
        devices.push_back({WatchedDevice::Turbine, turbine.number, turbine.radio,
                           std::to_string(turbine.number), std::nullopt});
        TurbineView view;
        view.node = turbine.number;
        snapshot.turbines.push_back(view);
    }
    snapshot.anemometer = {};
    if (settings.anemometer && site.hasAnemometer) {
        devices.push_back(
            {WatchedDevice::Anemometer, 0, site.anemometer, "anemometer", std::nullopt});
        snapshot.anemometer.present = true;
    }
    return true;
}

void MonitorRun::notify(const std::string& lines) {
    if (!sinks.notifier) return;
    const std::string unsent = sinks.notifier->send(lines);
    // Said once: a service manager that stopped listening would fill the log.
    if (!unsent.empty() && !notifyFailed) {
        notifyFailed = true;
        std::fflush(stdout);
        std::fprintf(stderr, "turbinectl: %s\n", unsent.c_str());
    }
}

// The events after each answering turbine's mark, as far as its last status
// counted them; each turbine's new mark goes into the round.
void MonitorRun::pollEvents(int64_t now, std::vector<EventMark>& marks) {
    for (MonitoredDevice& device : devices) {
        if (interrupted()) return;
        if (device.kind != WatchedDevice::Turbine || !device.eventCount) continue;
        auto known = eventMarks.find(device.name);
        if (known == eventMarks.end())
            known =
                eventMarks.emplace(device.name, sinks.history->lastEventIndex(device.name)).first;
        const EventSpan span = eventsToRead(*device.eventCount, known->second);
        if (span.first > span.last) continue;
        const EventReading reading =
            readInverterEvents(context.session, context.target.behindModule(device.radio), span);
        if (interrupted()) return;
        for (const ReadEvent& event : reading.events)
            snapshot.events.push_back(
                {device.number, event.address, event.index, now, event.record});
        if (reading.mark) {
            known->second = reading.mark;
            marks.push_back({device.name, *reading.mark});
        }
        if (!reading.reason.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "turbinectl: monitor: turbine %u: %s; asked again next time\n",
                         device.number, reading.reason.c_str());
        }
    }
    if (snapshot.events.size() > kSnapshotEvents)
        snapshot.events.erase(snapshot.events.begin(),
                              snapshot.events.end() - static_cast<long>(kSnapshotEvents));
}

void MonitorRun::checkLinks() {
    size_t view = 0;
    for (const MonitoredDevice& device : devices) {
        if (interrupted()) return;
        if (device.kind != WatchedDevice::Turbine) continue;
        LinkCheck check = checkModule(context.session, context.target.behindModule(device.radio));
        check.name = "TURBINE-" + std::to_string(device.number);
        TurbineView& turbine = snapshot.turbines[view++];
        turbine.linkVerdict = check.verdict();
        turbine.linkFigures = linkCheckRecord(check, device.number).fields;
    }
}

// One round; Stopped when the signal cut it short or the history refused it,
// AdapterGone when the adapter went away during it (nothing of it is kept).
MonitorRun::RoundEnd MonitorRun::runRound(long round) {
    HistoryRound written;
    std::vector<Record> records;
    size_t view = 0;
    long polls = 0, answers = 0;
    for (MonitoredDevice& device : devices) {
        DevicePoll poll = pollDevice(context, device);
        if (poll.cut) return RoundEnd::Stopped;
        if (context.session.link.adapterGone()) return RoundEnd::AdapterGone;
        ++polls;
        answers += poll.answered ? 1 : 0;
        written.rows.push_back(std::move(poll.historyRow));
        if (sinks.publisher) {
            if (poll.answered) {
                sinks.publisher->publish(device.name, poll.record, poll.hostTime, round);
            } else {
                sinks.publisher->publishFailure(device.name, poll.failure, poll.hostTime, round);
            }
        }
        if (device.kind == WatchedDevice::Turbine) {
            TurbineView& turbine = snapshot.turbines[view++];
            turbine.reachable = poll.answered;
            turbine.lastReason = poll.reason;
            if (poll.answered) {
                turbine.address = poll.address;
                turbine.lastAnswerTime = poll.hostTime;
                turbine.lastRecord = poll.record;
                device.eventCount = integerField(poll.record, "event_count");
            }
        } else {
            AnemometerView& anemometer = snapshot.anemometer;
            anemometer.reachable = poll.answered;
            anemometer.lastReason = poll.reason;
            if (poll.answered) {
                anemometer.lastAnswerTime = poll.hostTime;
                anemometer.lastRecord = poll.record;
            }
        }
        if (poll.answered) records.push_back(std::move(poll.record));
    }
    const int64_t now = clock.calendarSeconds();
    if (settings.eventsEvery && (round - 1) % settings.eventsEvery == 0)
        pollEvents(now, written.eventMarks);
    if (settings.linkEvery && (round - 1) % settings.linkEvery == 0) checkLinks();
    if (interrupted()) return RoundEnd::Stopped;
    if (context.session.link.adapterGone()) return RoundEnd::AdapterGone;

    written.time = clock.calendarSeconds();
    const std::string refused = sinks.history->writeRound(written);
    if (!refused.empty()) {
        tally.fault = refused;
        return RoundEnd::Stopped;
    }
    tally.rounds = round;
    tally.polls += polls;
    tally.answers += answers;
    tally.failures += polls - answers;
    snapshot.round = round;
    snapshot.roundTime = written.time;
    snapshot.adapterPresent = true;
    snapshot.adapterPath = context.session.link.adapterPath.empty()
                               ? context.session.link.device
                               : context.session.link.adapterPath;
    snapshot.roundRecords = std::move(records);
    snapshot.counters = {tally.polls, tally.answers, tally.failures, tally.overruns};
    if (sinks.board) sinks.board->publish(snapshot);
    // The watchdog is fed only by a round that completed: a monitor stuck in
    // a round is one the service manager should restart.
    notify(std::string(round == 1 ? "READY=1\n" : "") + "STATUS=" + serviceStatusText(snapshot) +
           "\nWATCHDOG=1");
    return RoundEnd::Done;
}

// The adapter went away: every device is unavailable (on the board and at
// the broker) until it is back, then the site is discovered again.  False
// when a signal ended the wait.
bool MonitorRun::awaitAdapter(long round) {
    RadioLink& link = context.session.link;
    const std::string reason = link.adapterGoneReason();
    const int64_t now = clock.calendarSeconds();
    snapshot.adapterPresent = false;
    for (TurbineView& turbine : snapshot.turbines) {
        turbine.reachable = false;
        turbine.lastReason = reason;
    }
    if (snapshot.anemometer.present) {
        snapshot.anemometer.reachable = false;
        snapshot.anemometer.lastReason = reason;
    }
    if (sinks.publisher) {
        for (const MonitoredDevice& device : devices) {
            WatchPoll gone;
            gone.hostTime = now;
            gone.device = device.kind;
            gone.node = device.number;
            gone.reason = reason;
            sinks.publisher->publishFailure(device.name, watchFailure(gone), now, round);
        }
    }
    if (sinks.board) sinks.board->publish(snapshot);
    // Waiting for the adapter is no hang: the watchdog is fed before every try.
    ReopenBackoff backoff;
    backoff.beforeEachPause = [this] {
        notify("STATUS=" + serviceStatusText(snapshot) + "\nWATCHDOG=1");
    };
    if (!waitForAdapter(context.session, backoff)) return false;
    // What the site holds may have changed while the adapter was away.
    while (!discover()) {
        if (interrupted()) return false;
        std::fflush(stdout);
        std::fprintf(stderr, "turbinectl: monitor: %s; asking again\n", tally.fault.c_str());
        tally.fault.clear();
        notify("STATUS=" + serviceStatusText(snapshot) + "\nWATCHDOG=1");
        clock.pauseMs(settings.intervalMs);
        if (interrupted()) return false;
    }
    snapshot.adapterPresent = true;
    return true;
}

MonitorTally MonitorRun::run() {
    if (!discover()) return tally;
    int64_t plannedMs = clock.nowMs();
    for (long round = 1; !interrupted(); ++round) {
        const int64_t startedMs = clock.nowMs();
        const RoundEnd end = runRound(round);
        if (end == RoundEnd::Stopped) break;
        if (end == RoundEnd::AdapterGone) {
            // The round is not kept and not counted; the plan starts again
            // once the adapter and the site are back.
            if (!awaitAdapter(round)) break;
            --round;
            plannedMs = clock.nowMs();
            continue;
        }
        const int64_t tookMs = clock.nowMs() - startedMs;
        plannedMs += settings.intervalMs;
        if (tookMs > settings.intervalMs) {
            // Reported and counted, never made up for: the next round starts
            // now and the plan goes on from it.
            ++tally.overruns;
            std::fflush(stdout);
            std::fprintf(stderr, "turbinectl: %s\n",
                         overrunText(round, tookMs, settings.intervalMs).c_str());
            plannedMs = clock.nowMs();
        }
        if (settings.rounds && round >= settings.rounds) break;
        const int64_t waitMs = plannedMs - clock.nowMs();
        if (waitMs > 0) clock.pauseMs(waitMs);
    }
    return tally;
}

}  // namespace

MonitorTally runMonitor(CommandContext& context, const MonitorSettings& settings,
                        MonitorSinks& sinks) {
    MonitorRun run(context, settings, sinks);
    MonitorTally tally = run.run();
    if (sinks.board) sinks.board->close();
    // Said before the broker is given its time to take what is left, so the
    // service manager knows the service is going, not hung.
    if (sinks.notifier) sinks.notifier->send("STOPPING=1");
    return tally;
}

std::string overrunText(long round, int64_t tookMs, int64_t intervalMs) {
    return "monitor round " + std::to_string(round) + " took " + secondsText(tookMs) +
           " s, longer than the interval of " + secondsText(intervalMs) +
           " s; the next round starts now";
}

std::string serviceStatusText(const SiteSnapshot& snapshot) {
    size_t reachable = 0;
    for (const TurbineView& turbine : snapshot.turbines) reachable += turbine.reachable ? 1 : 0;
    return std::to_string(reachable) + " of " + std::to_string(snapshot.turbines.size()) +
           " turbines reachable; round " + std::to_string(snapshot.round) + " ended " +
           isoUtcText(snapshot.roundTime) + "; adapter " + snapshot.adapterPath;
}
