#include "web/site_snapshot.h"

#include <utility>

void SnapshotBoard::publish(SiteSnapshot next) {
    auto shared = std::make_shared<const SiteSnapshot>(std::move(next));
    {
        std::lock_guard<std::mutex> lock(mutex);
        snapshot.swap(shared);
    }
    changed.notify_all();
    // The snapshot before is let go here, outside the lock.
}

SiteSnapshot SnapshotBoard::current() const {
    std::shared_ptr<const SiteSnapshot> held;
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = snapshot;
    }
    return *held;
}

std::optional<SiteSnapshot> SnapshotBoard::waitNewer(int64_t round,
                                                     std::chrono::milliseconds timeout) const {
    std::shared_ptr<const SiteSnapshot> held;
    {
        std::unique_lock<std::mutex> lock(mutex);
        const bool came =
            changed.wait_for(lock, timeout, [&] { return isClosed || snapshot->round > round; });
        if (!came || snapshot->round <= round) return std::nullopt;
        held = snapshot;
    }
    return *held;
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
