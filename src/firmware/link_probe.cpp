#include "firmware/link_probe.h"

#include <algorithm>
#include <cstdio>

#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "link/link.h"
#include "protocol/boot_query.h"
#include "site/link_check.h"

std::string LinkProbe::figures() const {
    char text[160];
    std::snprintf(text, sizeof text, "%u of %u probes answered, %u undelivered",
                  static_cast<unsigned>(answered), static_cast<unsigned>(sent),
                  static_cast<unsigned>(undelivered));
    return text + roundTripText(roundTripMs);
}

LinkProbe probeBootloaderLink(Session& session, const Target& target, int drainMs) {
    const Clock& clock = session.link.clock();
    LinkProbe probe;
    Target probeTarget = target.withPolicy(target.policy.withAttempts(1));
    probeTarget.policy.drainMs = drainMs;
    while (probe.sent < LinkProbe::kMostProbes && probe.answered < LinkProbe::kEnoughAnswers &&
           !interrupted()) {
        ++probe.sent;
        const int64_t startedUs = clock.nowUs();
        const BootQueryAnswer answer =
            bootQuery(session, probeTarget, BootForm::Bootloader, session.constants.bootEntryGuard);
        probe.undelivered += answer.result.undelivered;
        if (!answer.result) continue;
        ++probe.answered;
        probe.lastState = answer.word;
        probe.roundTripMs.push_back(static_cast<double>(clock.nowUs() - startedUs) / 1000.0);
    }
    std::sort(probe.roundTripMs.begin(), probe.roundTripMs.end());
    return probe;
}
