#include "setpoints/turbine_configuration.h"

#include <cstdint>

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
ExchangeResult withSiteKeyReset(Session& session, const Target& target, uint32_t inverterAddress,
                                Request request) {
    ExchangeResult result = request(target);
    if (result) return result;
    const Target own = target.withTurbine(inverterAddress);
    ExchangeResult reset = resetSiteKey(session, own);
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

ExchangeResult prepareTurbineForConfiguration(Session& session, const Target& target) {
    const Target patient = target.withPolicy(target.policy.withAttempts(kConfigurationRetries));
    ExchangeResult running = applicationRunning(session, patient);
    if (!running) return running;
    const uint32_t inverterAddress = running.reply.address;
    ExchangeResult ping = withSiteKeyReset(session, patient, inverterAddress, [&](const Target& t) {
        return pingInverter(session, t);
    });
    if (!ping) return ping;
    return withSiteKeyReset(session, patient, inverterAddress,
                            [&](const Target& t) { return setSecurityLevel(session, t, 7); });
}

ConfigurationResult configureTurbine(Session& session, const Target& target,
                                     const std::vector<SetpointFileLine>& lines, int turbineId,
                                     const LoadProgress& progress) {
    ConfigurationResult outcome;
    ExchangeResult step = prepareTurbineForConfiguration(session, target);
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
    if (!(step = restoreSetpointDefaults(session, target))) {
        outcome.failure = stepFailed("restoring the setpoint defaults", step);
        return outcome;
    }
    if (!(step = setInverterSerial(session, target, turbineId))) {
        outcome.failure = stepFailed("setting the turbine id", step);
        return outcome;
    }
    const SetpointFileLoad load = loadSetpointLines(session, target, lines, progress);
    if (!load.loaded()) {
        outcome.failure = "loading the tables failed: " + setpointLoadFailureReason(load);
        return outcome;
    }
    // The id goes out again right before the CRCs and the record, so the
    // recorded state carries it whatever the loaded tables hold.
    if (!(step = setInverterSerial(session, target, turbineId))) {
        outcome.failure = stepFailed("setting the turbine id", step);
    } else if (!(step = calculateSetpointCrcs(session, target))) {
        outcome.failure = stepFailed("computing the setpoint CRCs", step);
    } else if (!(step = recordSetpoints(session, target))) {
        outcome.failure = stepFailed("recording the setpoints", step);
    }
    return outcome;
}
