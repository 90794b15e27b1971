#include "site/adapter_reopen.h"

#include <cstdio>
#include <string>

#include "core/interrupt.h"
#include "link/connection.h"

int64_t ReopenBackoff::pauseBefore(size_t attempt) const {
    if (pausesMs.empty()) return 0;
    return attempt < pausesMs.size() ? pausesMs[attempt] : pausesMs.back();
}

bool waitForAdapter(Session& session, const ReopenBackoff& backoff) {
    RadioLink& link = session.link;
    if (!link.adapterGone()) return true;
    if (link.adapterPath.empty()) return false;
    // Copied: a reopen that succeeds puts a new port under the same names.
    const std::string path = link.goneAdapterPath();
    const char interface = session.selectedInterface();
    std::fflush(stdout);
    std::fprintf(stderr, "turbinectl: %s; reopening\n", link.adapterGoneReason().c_str());
    link.adapterLossReported = true;
    for (size_t attempt = 0;; ++attempt) {
        if (backoff.beforeEachPause) backoff.beforeEachPause();
        link.clock().pauseMs(backoff.pauseBefore(attempt));
        if (interrupted()) return false;
        const ReopenAttempt tried = reopenAdapter(link);
        if (tried.reopened) break;
        if (link.verbosity)
            std::fprintf(stderr, "- reopening %s: %s\n", path.c_str(), tried.reason.c_str());
    }
    // A new port starts on the interface every connect selects.
    session.selectInterface(interface);
    std::fprintf(stderr, "turbinectl: the adapter %s is back\n", path.c_str());
    return true;
}
