#include "service/monitor_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/broker_words.h"
#include "cli/word_table.h"
#include "core/interrupt.h"
#include "history/history_path.h"
#include "history/history_writer.h"
#include "protocol/session.h"
#include "service/monitor_loop.h"
#include "service/monitor_request.h"
#include "service/service_notifier.h"
#include "web/site_snapshot.h"
#include "web/web_server_loader.h"

MonitorCommand monitorCommand;

namespace {

// How long the service manager is asked to wait for the layout's steps, from
// the notice on: a step may rewrite every row of a month of a large site
// (about 1.7 s a 5 million rows here; much slower on a small board's card).
constexpr int64_t kLayoutStepsMicroseconds = int64_t{3600} * 1000 * 1000;

void writeSummary(const MonitorTally& tally) {
    std::fflush(stdout);
    const std::string how =
        interrupted() ? std::string(" by ") + interruptSignalName() : std::string();
    std::fprintf(stderr,
                 "turbinectl: monitor ended%s after %ld rounds: %ld polls, %ld answers, %ld "
                 "failures, %ld overruns\n",
                 how.c_str(), tally.rounds, tally.polls, tally.answers, tally.failures,
                 tally.overruns);
}

// Read by the handler's own run.
constexpr WordEntry kMonitorCommandWords[] = {
    {"monitor", nullptr, kMonitorWords,
     "the site monitor, a service: every turbine (node discovery and the module cache) and the "
     "anemometer polled every SECONDS (10) for N rounds (until SIGTERM or Ctrl-C, exit 0), each "
     "round one transaction of the history (--history FILE, default as history reads it; raw "
     "rows --keep-raw DAYS, 30), new inverter events every --events-every rounds (6), link "
     "figures every --link-every rounds (60; 0 never), the rows to an MQTT broker as watch "
     "--mqtt sends them, systemd's READY, STATUS and WATCHDOG notices to $NOTIFY_SOCKET, and "
     "with --listen the site page and the HTTP API v1 (docs/web.md); a lost adapter is waited "
     "for and the site discovered again (docs/monitor-service.md)"},
};

constexpr TableListing kMonitorCommandListings[] = {{"monitor", 1, "", kMonitorCommandWords}};

}  // namespace

bool MonitorCommand::match(const char* word) {
    return findWord(kMonitorCommandWords, word) != nullptr;
}

std::span<const TableListing> MonitorCommand::listings() const {
    return kMonitorCommandListings;
}

CommandOutcome MonitorCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    Session& session = context.session;
    MonitorRequest request;
    const std::string wrong = readMonitorRequest(args, request);
    if (!wrong.empty()) return commandNotUnderstood(wrong);

    // Every file and the broker's client are checked before anything goes
    // out, so a wrong name costs no traffic.
    if (!request.passwordPath.empty()) {
        const std::string unread = readPasswordFile(request.passwordPath, request.broker.password);
        if (!unread.empty()) return commandFailed(unread);
        request.broker.hasPassword = true;
    }
    if (request.mqtt && !session.publisherMaker)
        return commandFailed("monitor --mqtt: this turbinectl was built without an MQTT client");
    std::string path = request.historyPath;
    if (path.empty())
        path = productionHistoryPath(std::getenv("STATE_DIRECTORY"), std::getenv("XDG_STATE_HOME"),
                                     std::getenv("HOME"));
    if (path.empty())
        return commandFailed(
            "monitor has no default history file without HOME: name one with "
            "--history");
    const ServiceNotifier notifier(std::getenv("NOTIFY_SOCKET"));
    // A file of an older layout may have every row rewritten before the
    // first round; under systemd that must not count against the start's
    // timeout, which would kill the service and roll the step back, again at
    // each restart.
    const auto beforeSteps = [&](int64_t found, int64_t newest) {
        const std::string words = "bringing " + path + " from history layout version " +
                                  std::to_string(found) + " to " + std::to_string(newest);
        std::fprintf(stderr, "turbinectl: monitor is %s first\n", words.c_str());
        if (std::string unsent = notifier.send("STATUS=" + words + "\nEXTEND_TIMEOUT_USEC=" +
                                               std::to_string(kLayoutStepsMicroseconds));
            !unsent.empty())
            std::fprintf(stderr, "turbinectl: %s\n", unsent.c_str());
    };
    HistoryWriter::Opening opening = HistoryWriter::open(path, request.retention, beforeSteps);
    if (!opening.writer) return commandFailed(opening.reason);

    // A broker that is away is no failure: the publisher keeps trying and
    // queues meanwhile.  Only a client that cannot be made at all is.
    std::unique_ptr<RecordPublisher> publisher;
    if (request.mqtt) {
        std::string unmade;
        publisher = session.publisherMaker(request.broker, unmade);
        if (!publisher) return commandFailed(unmade);
    }

    // The board the rounds' snapshots go on: the command's, read by whatever
    // the command starts beside the loop (the site view's HTTP server).
    SnapshotBoard board;
    // Started after every other check, and stopped before the board goes.
    std::unique_ptr<SiteWebServer> web;
    if (request.web.enabled) {
        std::string unserved;
        web = loadSiteWebServer(request.web, board, path, unserved);
        if (!web) return commandFailed("monitor --listen: " + unserved);
        std::fflush(stdout);
        std::fprintf(stderr, "turbinectl: monitor serves the site page on %s/\n",
                     web->url().c_str());
    }
    MonitorSinks sinks{opening.writer.get(), publisher.get(), &board, &notifier};
    MonitorSettings settings;
    settings.intervalMs = std::llround(request.intervalSeconds * 1000);
    settings.rounds = request.rounds;
    settings.linkEvery = request.linkEvery;
    settings.eventsEvery = request.eventsEvery;
    settings.anemometer = request.anemometer;
    const MonitorTally tally = runMonitor(context, settings, sinks);

    // The clean end: every device and the poller said offline to the broker.
    if (publisher) publisher->finish();
    writeSummary(tally);
    if (!tally.fault.empty()) return commandFailed(tally.fault);
    // SIGTERM and SIGINT are how a service is stopped on purpose: the run
    // succeeded (docs/monitor-service.md), not 128 + the signal.
    if (interrupted()) session.signalStopsCleanly = true;
    return CommandOutcome::Done;
}
