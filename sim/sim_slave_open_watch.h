#pragma once
#include <string>

// Waits for a pseudo-terminal's slave side to be opened.  While no program
// has it open the master reports a hang-up at once, so a server polling the
// master alone would have to pause and look again, and a program that opens
// the device meanwhile waits out the rest of the pause.  An inotify watch on
// the slave's path (IN_OPEN) wakes the server the moment it is opened.
class SimSlaveOpenWatch {
  public:
    SimSlaveOpenWatch() = default;
    ~SimSlaveOpenWatch();
    SimSlaveOpenWatch(const SimSlaveOpenWatch&) = delete;
    SimSlaveOpenWatch& operator=(const SimSlaveOpenWatch&) = delete;

    // Watches the path from now on; false when inotify is not to be had, and
    // then wait() only pauses.
    bool watch(const std::string& slavePath);
    // Returns when the slave has been opened since the last wait() (at once
    // when it was while nobody waited), or after timeoutMs.  Every open seen
    // is taken before it returns, so the next wait() waits for a new one.
    void wait(int timeoutMs);

  private:
    int fd = -1;
};
