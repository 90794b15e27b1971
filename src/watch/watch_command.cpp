#include "watch/watch_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anemometer/anemometer_query.h"
#include "cli/broker_words.h"
#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/csv_log_file.h"
#include "cli/record_publisher.h"
#include "cli/record_writer.h"
#include "cli/word_table.h"
#include "core/csv_line.h"
#include "core/interrupt.h"
#include "link/link.h"
#include "link/tx_frame.h"
#include "monitor/status_handler.h"
#include "protocol/exchange_result.h"
#include "protocol/packet_interfaces.h"
#include "site/turbine_modules.h"
#include "watch/watch_row.h"
#include "watch/watch_targets.h"

WatchCommand watchCommand;

namespace {

constexpr double kDefaultPeriodSeconds = 10;
// A period longer than a day is surely a slip of the finger.
constexpr double kLongestPeriodSeconds = 86400;

struct WatchRequest {
    double periodSeconds = kDefaultPeriodSeconds;
    long rounds = 0;  // 0: until interrupted
    std::string csvPath;
    bool all = false;
    std::vector<uint32_t> numbers;
    bool anemometer = false;
    // --mqtt and its words; the password is read from its file later.
    bool mqtt = false;
    BrokerSettings broker;
    std::string passwordPath;
    std::vector<std::string> brokerWordsSeen;  // --topic, --user, ... given
};

// One device to poll: a discovered turbine or the anemometer, or the radio
// target as it is.
struct WatchSlot {
    WatchedDevice device = WatchedDevice::Turbine;
    uint32_t number = 0;
    bool ownTarget = false;
    RadioAddress radio;
};

struct WatchTally {
    long polls = 0;
    long answers = 0;
    long failures = 0;
};

bool readNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

// Reads the words; on a word it does not understand the reason is returned.
std::string readWatchRequest(CommandArgs& args, WatchRequest& request) {
    char word[1024];
    while (args.getWord(word, sizeof word, false)) {
        const std::string given = word;
        std::string w = given;
        // getopt's forms: a value glued to -n (-n5) or after '=' (--count=3),
        // taken in place of the next word.
        std::string glued;
        bool hasGlued = false;
        if (w.size() > 2 && w.compare(0, 2, "-n") == 0) {
            glued = w.substr(2);
            w = "-n";
            hasGlued = true;
        } else if (w.compare(0, 2, "--") == 0 && w.find('=') != std::string::npos) {
            glued = w.substr(w.find('=') + 1);
            w = w.substr(0, w.find('='));
            hasGlued = true;
        }
        const auto nextValue = [&]() {
            if (!hasGlued) return args.getWord(word, sizeof word, false);
            hasGlued = false;
            std::snprintf(word, sizeof word, "%s", glued.c_str());
            return true;
        };
        double value = 0;
        if (w == "-n") {
            if (!nextValue() || !readNumber(word, value) || value < 0 ||
                value > kLongestPeriodSeconds)
                return "watch -n needs seconds from 0 to 86400";
            request.periodSeconds = value;
        } else if (w == "--count") {
            if (!nextValue() || !readNumber(word, value) || value < 1 || value > 1e9 ||
                value != std::floor(value))
                return "watch --count needs a whole number of rounds, at least 1";
            request.rounds = static_cast<long>(value);
        } else if (w == "--csv") {
            if (!nextValue() || word[0] == 0) return "watch --csv needs a file name";
            request.csvPath = word;
        } else if (w == "--mqtt") {
            if (!nextValue()) return "watch --mqtt needs HOST[:PORT]";
            const std::string wrongAddress = readBrokerAddress(word, request.broker);
            if (!wrongAddress.empty()) return wrongAddress;
            request.mqtt = true;
        } else if (w == "--topic" || w == "--user" || w == "--password-file" ||
                   w == "--client-id") {
            // A missing value is an empty one: the checks below say why it is refused.
            const std::string value = nextValue() ? word : "";
            std::string wrongValue;
            if (w == "--topic") {
                wrongValue = checkTopicPrefix(value);
                request.broker.topicPrefix = value;
            } else if (w == "--user") {
                if (value.empty()) wrongValue = "watch --user needs a user name that is not empty";
                request.broker.user = value;
            } else if (w == "--password-file") {
                if (value.empty()) wrongValue = "watch --password-file needs a file name";
                request.passwordPath = value;
            } else {
                wrongValue = checkClientId(value);
                request.broker.clientId = value;
            }
            if (!wrongValue.empty()) return wrongValue;
            request.brokerWordsSeen.push_back(w);
        } else if (w == "--ha-discovery") {
            const std::string wrongValue = readHaDiscovery(hasGlued, glued, request.broker);
            if (!wrongValue.empty()) return wrongValue;
            request.brokerWordsSeen.push_back(w);
        } else if (w == "--anemometer" && !hasGlued) {
            request.anemometer = true;
        } else if (w == "all") {
            request.all = true;
        } else if (readNumber(word, value) && value >= 1 && value <= 9999999 &&
                   value == std::floor(value)) {
            request.numbers.push_back(static_cast<uint32_t>(value));
        } else {
            return "watch does not take '" + given +
                   "' (-n SECONDS, --count N, --csv FILE, --mqtt "
                   "HOST[:PORT] with --topic, --user, --password-file, --client-id, "
                   "--anemometer, turbine numbers or all)";
        }
    }
    if (request.all && !request.numbers.empty())
        return "watch takes turbine numbers or all, not both";
    if (!request.mqtt && !request.brokerWordsSeen.empty())
        return "watch " + request.brokerWordsSeen.front() + " needs --mqtt HOST[:PORT]";
    // MQTT sends a password only with a user name.
    if (!request.passwordPath.empty() && request.broker.user.empty())
        return "watch --password-file needs --user";
    return "";
}

// The turbines of the request, found by node discovery, and the anemometer
// last; the reason on a failure.
std::string chooseSlots(Session& session, const Target& target, const WatchRequest& request,
                        std::vector<WatchSlot>& slots) {
    const bool turbinesByNumber = request.all || !request.numbers.empty();
    if (!turbinesByNumber) slots.push_back(WatchSlot{WatchedDevice::Turbine, 0, true, {}});
    if (!turbinesByNumber && !request.anemometer) return "";

    // The anemometer is not in the module cache: a watch of it waits out the
    // whole discovery.
    WatchedSite site;
    if (!discoverSite(session, target, site, request.anemometer))
        return "node discovery failed: the local radio module did not answer";
    if (request.all) {
        if (site.turbines.empty())
            return "node discovery found no turbine (no node named TURBINE-k)";
        for (const WatchedTurbine& turbine : site.turbines)
            slots.push_back(
                WatchSlot{WatchedDevice::Turbine, turbine.number, false, turbine.radio});
    }
    for (uint32_t number : request.numbers) {
        const WatchedTurbine* match = nullptr;
        for (const WatchedTurbine& turbine : site.turbines)
            if (turbine.number == number) match = &turbine;
        if (!match)
            return "turbine " + std::to_string(number) +
                   " did not answer node discovery (no node TURBINE-" + std::to_string(number) +
                   ")";
        slots.push_back(WatchSlot{WatchedDevice::Turbine, number, false, match->radio});
    }
    if (request.anemometer) {
        if (!site.hasAnemometer)
            return std::string("the anemometer did not answer node discovery (no node ") +
                   kAnemometerNodeName + ")";
        slots.push_back(WatchSlot{WatchedDevice::Anemometer, 0, false, site.anemometer});
    }
    return "";
}

// Polls one device: the run's own target, or inverter 0 behind its module
// (whichever inverter sits there answers); the anemometer answers through
// the text interface.
ExchangeResult pollSlot(CommandContext& context, const WatchSlot& slot) {
    if (slot.ownTarget) return requestStatus(context.session, context.target);
    Target target = context.target.behindModule(slot.radio);
    if (slot.device != WatchedDevice::Anemometer) return requestStatus(context.session, target);
    target.interface = 'a';
    return askAnemometerCounts(context.session, target);
}

void writeSummary(const WatchTally& tally) {
    std::fflush(stdout);
    if (interrupted()) {
        std::fprintf(stderr,
                     "turbinectl: watch ended by %s after %ld polls: %ld answers, %ld failures\n",
                     interruptSignalName(), tally.polls, tally.answers, tally.failures);
    } else {
        std::fprintf(stderr, "turbinectl: watch ended after %ld polls: %ld answers, %ld failures\n",
                     tally.polls, tally.answers, tally.failures);
    }
}

}  // namespace

namespace {

// Read by the handler's own run.
constexpr WordEntry kWatchCommandWords[] = {
    {"watch", nullptr, "[-n SECONDS] [--count N] [--csv FILE] [TURBINES | all] [--anemometer]",
     "status every SECONDS (10), N rounds (until Ctrl-C): a row per turbine; TURBINES are k "
     "of the nodes TURBINE-k, all every one node discovery finds or the module cache knows; "
     "--anemometer adds a row of "
     "the anemometer's counts (node ANEMOMETER) to each round; exit 2 if a poll failed; "
     "--mqtt HOST[:PORT] [--topic PREFIX] [--user NAME --password-file FILE] [--client-id ID] "
     "also publishes each row to an MQTT broker (docs/fleet.md); --ha-discovery or "
     "--ha-discovery=PREFIX adds Home Assistant discovery (prefix homeassistant) and an "
     "availability topic per turbine"},
};

constexpr TableListing kWatchCommandListings[] = {{"stat", 4, "", kWatchCommandWords}};

}  // namespace

bool WatchCommand::match(const char* word) {
    return findWord(kWatchCommandWords, word) != nullptr;
}

std::span<const TableListing> WatchCommand::listings() const {
    return kWatchCommandListings;
}

CommandOutcome WatchCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    WatchRequest request;
    const std::string wrong = readWatchRequest(args, request);
    if (!wrong.empty()) return commandNotUnderstood(wrong);

    // The file is checked before anything goes out, so a wrong name costs no poll.
    CsvLogFile csv;
    const AnemometerColumns csvColumns =
        request.anemometer ? AnemometerColumns::With : AnemometerColumns::Without;
    if (!request.csvPath.empty()) {
        csv = openCsvLogFile(request.csvPath.c_str(), csvLine(watchCsvHeader(csvColumns)));
        if (csv.outcome != CsvLogFile::Outcome::Opened) {
            reportRefusedCsvLogFile(request.csvPath.c_str(), csv);
            return CommandOutcome::Failed;
        }
    }

    // The password file too, and before node discovery: a wrong name costs no traffic.
    if (!request.passwordPath.empty()) {
        const std::string unread = readPasswordFile(request.passwordPath, request.broker.password);
        if (!unread.empty()) {
            closeCsvLogFile(csv);
            return commandFailed(unread);
        }
        request.broker.hasPassword = true;
    }
    const RecordPublisherMaker makePublisher = context.session.publisherMaker;
    if (request.mqtt && !makePublisher) {
        closeCsvLogFile(csv);
        return commandFailed("watch --mqtt: this turbinectl was built without an MQTT client");
    }

    std::vector<WatchSlot> slots;
    const std::string unchosen = chooseSlots(context.session, context.target, request, slots);
    if (!unchosen.empty()) {
        closeCsvLogFile(csv);
        // An adapter that went during discovery is the reason, said once by
        // the program entry.
        if (context.session.link.adapterGone()) return CommandOutcome::Failed;
        return commandFailed(unchosen);
    }

    // A broker that is away is no failure here: the publisher keeps trying
    // and queues meanwhile.  Only a client that cannot be made at all is.
    std::unique_ptr<RecordPublisher> publisher;
    if (request.mqtt) {
        std::string unmade;
        publisher = makePublisher(request.broker, unmade);
        if (!publisher) {
            closeCsvLogFile(csv);
            return commandFailed(unmade);
        }
    }

    RecordWriter* writer = context.session.writer;
    Clock& clock = context.session.link.clock();
    writeText(writer, watchTableHeader());
    std::fflush(stdout);

    const int64_t periodMs = std::llround(request.periodSeconds * 1000);
    WatchTally tally;
    bool csvFailed = false;
    bool outputLost = false;
    int outputError = 0;
    bool adapterGone = false;
    for (long round = 0; !interrupted() && !csvFailed && !outputLost && !adapterGone; ++round) {
        const int64_t startedMs = clock.nowMs();
        for (const WatchSlot& slot : slots) {
            if (interrupted()) break;
            // The poll's reply and counts are views into this result, which
            // stays put until the poll is written.
            const ExchangeResult result = pollSlot(context, slot);
            // An exchange cut short by the signal is no poll: it has no answer
            // and no failure of the turbine.
            if (result.status == ExchangeStatus::Interrupted) break;
            // Nor is one the adapter was gone for: it ends the watch (its
            // reason is said once for the run), where every later poll would
            // be a row of "no answer".
            if (result.status == ExchangeStatus::AdapterGone) {
                adapterGone = true;
                break;
            }
            WatchPoll poll;
            poll.hostTime = clock.calendarSeconds();
            poll.device = slot.device;
            poll.node = slot.number;
            poll.askedTurbine = result.turbine;
            poll.answered = result.answered();
            if (poll.answered) {
                if (slot.device == WatchedDevice::Turbine) {
                    poll.reply = result.reply.view();
                } else {
                    poll.counts = anemometerCounts(result);
                }
            } else {
                poll.reason = exchangeFailureReason(result);
            }
            ++tally.polls;
            ++(poll.answered ? tally.answers : tally.failures);

            // Decoded once: the row's object, its table line and its CSV row
            // all come from this record.  The object goes out before the
            // broker hears of the poll and the table line after it: the
            // publisher flushes standard output before a line of its own on
            // standard error, which has always come before the row's line.
            const WatchRow row = watchRow(poll);
            const RecordFailure failure = watchFailure(poll);
            if (poll.answered) {
                writeResult(writer, row.record, "");
            } else {
                writeFailure(writer, failure);
            }
            if (publisher) {
                const std::string node = slot.device == WatchedDevice::Anemometer
                                             ? "anemometer"
                                             : std::to_string(watchTurbineNumber(poll));
                if (poll.answered) {
                    publisher->publish(node, row.record, poll.hostTime, round + 1);
                } else {
                    publisher->publishFailure(node, failure, poll.hostTime, round + 1);
                }
            }
            writeText(writer, watchTableLine(row));
            // Rows nobody can read are not worth polling for: a standard
            // output that refuses a row ends the watch.
            errno = 0;
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                outputLost = true;
                outputError = errno;
                break;
            }
            if (csv.fd >= 0 && !appendCsvRow(csv, csvLine(watchCsvRow(row, csvColumns)))) {
                csvFailed = true;
                break;
            }
        }
        if (outputLost || adapterGone || (request.rounds && round + 1 >= request.rounds)) break;
        const int64_t spentMs = clock.nowMs() - startedMs;
        if (spentMs < periodMs) clock.pauseMs(periodMs - spentMs);
    }
    closeCsvLogFile(csv);
    if (publisher) publisher->finish();
    writeSummary(tally);
    if (csvFailed)
        return commandFailed("writing " + request.csvPath + " failed (" + std::strerror(csv.error) +
                             "); watch stopped");
    if (outputLost) return standardOutputLost(outputError, writer);
    if (adapterGone) return CommandOutcome::Failed;
    return tally.failures ? CommandOutcome::Failed : CommandOutcome::Done;
}
