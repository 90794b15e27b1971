#include "sim/sim_slave_open_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace {
// Without inotify: the pause before the master is looked at again.
constexpr int kPauseMs = 5;
}  // namespace

SimSlaveOpenWatch::~SimSlaveOpenWatch() {
    if (fd >= 0) close(fd);
}

bool SimSlaveOpenWatch::watch(const std::string& slavePath) {
    if (fd >= 0) close(fd);
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    if (inotify_add_watch(fd, slavePath.c_str(), IN_OPEN) < 0) {
        close(fd);
        fd = -1;
        return false;
    }
    return true;
}

void SimSlaveOpenWatch::wait(int timeoutMs) {
    if (fd < 0) {
        usleep(static_cast<useconds_t>(std::min(kPauseMs, timeoutMs)) * 1000);
        return;
    }
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    // The events are drained before the caller looks at the master again: an
    // open after the last read queues an event of its own, so none is missed
    // between that look and the next wait.
    alignas(inotify_event) char events[4096];
    while (read(fd, events, sizeof events) > 0) {
    }
}
