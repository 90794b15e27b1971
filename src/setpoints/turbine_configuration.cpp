#include "setpoints/turbine_configuration.h"

#include <cstdint>
#include <cstdio>

#include "protocol/boot_query.h"
#include "protocol/packet_interfaces.h"
#include "protocol/request_catalogue.h"
#include "setpoints/setpoint_file_loader.h"
#include "setpoints/setpoint_requests.h"

namespace {

// A new turbine may sit far out on the radio network; its first answers are
// given many more attempts than everyday requests.
constexpr uint32_t kConfigurationRetries = 24;

// Runs the request; when the inverter does not answer, its site key may lock
// it: reset the key at the inverter's own address (the inverter takes a key
// reset only there) and ask there once more.
template <typename Request>
ExchangeResult withSiteKeyReset(const RequestRoute& route, uint32_t inverterAddress,
                                Request request) {
    ExchangeResult result = request(route);
    if (result) return result;
    RequestRoute own = route;
    own.turbine = inverterAddress;
    ExchangeResult reset = resetSiteKey(own);
    if (!reset) return reset;
    return request(own);
}

std::string stepFailed(const char* step, const ExchangeResult& result) {
    std::string reason = std::string(step) + " failed";
    const std::string why = exchangeFailureReason(result);
    if (!why.empty()) reason += ": " + why;
    return reason;
}

}  // namespace

ExchangeResult prepareTurbineForConfiguration() {
    RequestRoute route = sessionRoute();
    route.policy.attempts = kConfigurationRetries;
    ExchangeResult running = applicationRunning(route);
    if (!running) return running;
    const uint32_t inverterAddress = running.reply.address;
    ExchangeResult ping = withSiteKeyReset(route, inverterAddress,
                                           [](const RequestRoute& r) { return pingInverter(r); });
    if (!ping) return ping;
    return withSiteKeyReset(route, inverterAddress,
                            [](const RequestRoute& r) { return setSecurityLevel(7, r); });
}

ConfigurationResult configureTurbine(const std::vector<SetpointFileLine>& lines, int turbineId,
                                     LoadProgress progress) {
    ConfigurationResult outcome;
    ExchangeResult step = prepareTurbineForConfiguration();
    if (step.status == ExchangeStatus::Unconfirmed && step.code == kBootQueryCode) {
        outcome.failure =
            "the turbine does not run its application (it may be in its "
            "bootloader: leave it with 'boot exit')";
        return outcome;
    }
    if (!step) {
        outcome.failure = stepFailed("preparing the turbine", step);
        return outcome;
    }
    if (!(step = restoreSetpointDefaults())) {
        outcome.failure = stepFailed("restoring the setpoint defaults", step);
        return outcome;
    }
    if (!(step = setInverterSerial(turbineId))) {
        outcome.failure = stepFailed("setting the turbine id", step);
        return outcome;
    }
    const SetpointFileLoad load = loadSetpointLines(lines, progress);
    if (!load.loaded()) {
        outcome.failure = "loading the tables failed: " + setpointLoadFailureReason(load);
        return outcome;
    }
    // The id goes out again right before the CRCs and the record, so the
    // recorded state carries it whatever the loaded tables hold.
    if (!(step = setInverterSerial(turbineId))) {
        outcome.failure = stepFailed("setting the turbine id", step);
    } else if (!(step = calculateSetpointCrcs())) {
        outcome.failure = stepFailed("computing the setpoint CRCs", step);
    } else if (!(step = recordSetpoints())) {
        outcome.failure = stepFailed("recording the setpoints", step);
    }
    return outcome;
}
