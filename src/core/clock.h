#pragma once
#include <cstdint>

// Where a run's time comes from.  Every wait, pause and time read of a run
// goes through its clock, so that a run against the simulated site can take
// its time from the site: the virtual clock jumps to the next moment anything
// happens instead of sleeping, and a test of time-outs, retries and late
// replies takes milliseconds.
class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds since an arbitrary start; never goes back.
    virtual int64_t nowUs() const = 0;
    // The calendar time in seconds since the epoch, as the clock sees it.
    virtual int64_t calendarSeconds() const = 0;
    // Lets us pass, or less when the run is interrupted meanwhile.
    virtual void pauseUs(int64_t us) = 0;
    // Whether time passes by itself (the wall clock) or only when every
    // party waits (a virtual clock).
    virtual bool real() const = 0;

    int64_t nowMs() const { return nowUs() / 1000; }
    void pauseMs(int64_t ms) { pauseUs(ms * 1000); }
};

// The wall's steady clock; calendar time from the system.  Holds no state.
Clock& steadyClock();

// Time that passes only when told: a pause moves it on at once, and the one
// who waits for something due later (the simulated site's port) moves it to
// that moment.  Its calendar starts at the system's time when it is made.
class VirtualClock : public Clock {
  public:
    VirtualClock();
    int64_t nowUs() const override { return now; }
    int64_t calendarSeconds() const override { return calendarStart + now / 1000000; }
    void pauseUs(int64_t us) override;
    bool real() const override { return false; }
    // Moves the clock to `us`; a moment already passed changes nothing.
    void advanceTo(int64_t us) {
        if (us > now) now = us;
    }
    // Lets the calendar read `seconds` at the clock's start (a replay takes
    // the time its recording began at, so requests that carry the time match).
    void startCalendarAt(int64_t seconds) { calendarStart = seconds; }

  private:
    int64_t now = 0;
    int64_t calendarStart = 0;
};
