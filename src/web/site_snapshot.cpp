#include "web/site_snapshot.h"

#include <utility>

void SnapshotBoard::publish(SiteSnapshot next) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        snapshot = std::move(next);
    }
    changed.notify_all();
}

SiteSnapshot SnapshotBoard::current() const {
    std::lock_guard<std::mutex> lock(mutex);
    return snapshot;
}

std::optional<SiteSnapshot> SnapshotBoard::waitNewer(int64_t round,
                                                     std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    const bool came =
        changed.wait_for(lock, timeout, [&] { return isClosed || snapshot.round > round; });
    if (!came || snapshot.round <= round) return std::nullopt;
    return snapshot;
}

void SnapshotBoard::close() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        isClosed = true;
    }
    changed.notify_all();
}

bool SnapshotBoard::closed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return isClosed;
}
