#include "core/clock.h"

#include <chrono>
#include <ctime>

#include "core/interrupt.h"

namespace {

class SteadyClock : public Clock {
  public:
    int64_t nowUs() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t calendarSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
    void pauseUs(int64_t us) override {
        if (us > 0) interruptiblePause(static_cast<int>((us + 999) / 1000));
    }
    bool real() const override { return true; }
};

}  // namespace

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

VirtualClock::VirtualClock() : calendarStart(static_cast<int64_t>(std::time(nullptr))) {}

// An interrupted run ends its pauses at once, as on the wall clock.
void VirtualClock::pauseUs(int64_t us) {
    if (us > 0 && !interrupted()) now += us;
}
