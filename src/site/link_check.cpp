#include "site/link_check.h"

#include <algorithm>
#include <cstdio>

#include "core/interrupt.h"
#include "link/api_frame_dispatcher.h"
#include "link/radio_configuration.h"
#include "link/radio_records.h"
#include "protocol/request_catalogue.h"

namespace {

// Signal strength of the last hop the target module received, from its DB
// answer (the value is minus dBm).
std::optional<int> remoteSignal(Session& session, const Target& target) {
    RemoteAtChannel channel(session.link, target.radio, static_cast<int>(target.policy.timeoutMs));
    if (!channel.sendText("DB")) return std::nullopt;
    const ApiFrameDispatcher& dispatcher = session.link.dispatcher;
    if (dispatcher.lastApiId != 0x97) return std::nullopt;
    const RecordValue value = atAnswerValue(decodeAtAnswer(dispatcher.lastFrame()));
    if (const int64_t* minusDbm = std::get_if<int64_t>(&value)) return -static_cast<int>(*minusDbm);
    return std::nullopt;
}

}  // namespace

std::string roundTripText(const std::vector<double>& sortedMs) {
    if (sortedMs.empty()) return "";
    char text[80];
    std::snprintf(text, sizeof text, ", round trip %.*f/%.*f/%.*f ms (min/median/max)",
                  kRoundTripDecimals, sortedMs.front(), kRoundTripDecimals,
                  sortedMs[sortedMs.size() / 2], kRoundTripDecimals, sortedMs.back());
    return text;
}

std::string LinkCheck::verdict() const {
    if (answered == 0) {
        // The radio's own word comes first: a module it cannot deliver to is
        // cut off, whatever an AT answer that found another way says.
        if (undelivered >= probes && probes > 0) return "not delivered";
        return signalDbm ? "the module answers, its inverter does not" : "no answer";
    }
    if (answered == probes && undelivered == 0) return "good";
    if (answered * 5 >= probes * 3) return "fair";
    return "poor";
}

std::string LinkCheck::summary() const {
    char text[200];
    int n = std::snprintf(text, sizeof text,
                          "%u of %u probes answered, %u undelivered, %u radio retries",
                          static_cast<unsigned>(answered), static_cast<unsigned>(probes),
                          static_cast<unsigned>(undelivered), static_cast<unsigned>(radioRetries));
    n += std::snprintf(text + n, sizeof text - n, "%s", roundTripText(roundTripMs).c_str());
    if (signalDbm) {
        n += std::snprintf(text + n, sizeof text - n, ", signal %d dBm", *signalDbm);
    } else {
        n += std::snprintf(text + n, sizeof text - n, ", no signal figure");
    }
    return std::string(text) + ": " + verdict();
}

std::string linkCheckText(const LinkCheck& check) {
    const std::string who = check.name.empty()
                                ? "radio " + radioAddressText(check.radio)
                                : check.name + " (radio " + radioAddressText(check.radio) + ")";
    return who + ": " + check.summary() + "\n";
}

Record linkCheckRecord(const LinkCheck& check, uint32_t node) {
    auto roundTrip = [&check](size_t at) {
        return check.roundTripMs.empty() ? RecordValue(nullptr)
                                         : printedValue(check.roundTripMs[at], kRoundTripDecimals);
    };
    const size_t last = check.roundTripMs.empty() ? 0 : check.roundTripMs.size() - 1;
    return {"link",
            check.inverter,
            {{"node", node ? RecordValue(int64_t{node}) : RecordValue(nullptr)},
             {"node_name", check.name.empty() ? RecordValue(nullptr) : RecordValue(check.name)},
             {"ieee_address", radioAddressText(check.radio)},
             {"network_address", int64_t{check.radio.networkValue}},
             {"probes", int64_t{check.probes}},
             {"answered", int64_t{check.answered}},
             {"undelivered", int64_t{check.undelivered}},
             {"radio_retries", int64_t{check.radioRetries}},
             {"round_trip_min_ms", roundTrip(0)},
             {"round_trip_median_ms", roundTrip(check.roundTripMs.size() / 2)},
             {"round_trip_max_ms", roundTrip(last)},
             {"signal_dbm",
              check.signalDbm ? RecordValue(int64_t{*check.signalDbm}) : RecordValue(nullptr)},
             {"verdict", check.verdict()}}};
}

LinkCheck checkModule(Session& session, const Target& target) {
    const Clock& clock = session.link.clock();
    LinkCheck check;
    check.radio = target.radio;
    ApiFrameDispatcher& dispatcher = session.link.dispatcher;
    const uint32_t failuresBefore = dispatcher.deliveryFailures;
    const uint32_t retriesBefore = dispatcher.retryTotal;
    Target probe = target.behindModule(target.radio);
    probe.policy.attempts = 1;
    for (uint32_t i = 0; i < LinkCheck::kProbes && !interrupted(); ++i) {
        ++check.probes;
        const int64_t startedUs = clock.nowUs();
        const ExchangeResult answer = pingInverter(session, probe);
        if (!answer) continue;
        if (check.answered == 0) check.inverter = answer.reply.address;
        ++check.answered;
        check.roundTripMs.push_back(static_cast<double>(clock.nowUs() - startedUs) / 1000.0);
    }
    check.undelivered = dispatcher.deliveryFailures - failuresBefore;
    check.radioRetries = dispatcher.retryTotal - retriesBefore;
    std::sort(check.roundTripMs.begin(), check.roundTripMs.end());
    if (!interrupted()) check.signalDbm = remoteSignal(session, target);
    return check;
}
