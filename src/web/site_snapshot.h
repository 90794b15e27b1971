#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"

// What the monitor knows of the site after a round, handed whole to readers
// on other threads (the HTTP server's): the poll loop publishes a copy per
// round and never shares anything else with them.

struct TurbineView {
    uint32_t node = 0;           // k of the module TURBINE-k
    uint32_t address = 0;        // the inverter's address; 0 until one answered
    bool reachable = false;      // the last poll was answered
    int64_t lastAnswerTime = 0;  // seconds since 1970 of the last answered poll; 0: none
    Record lastRecord;           // that poll's record, as watch --json writes it
    std::string lastReason;      // why the last poll failed; empty when it was answered
    std::string linkVerdict;     // the verdict of the module's last link figures; empty: none yet
    NamedValues linkFigures;     // those figures, as the link record names them
};

struct AnemometerView {
    bool present = false;  // the site has one and the monitor polls it
    bool reachable = false;
    int64_t lastAnswerTime = 0;
    Record lastRecord;
    std::string lastReason;
};

// An inverter event the monitor read, newest last.
struct EventView {
    uint32_t node = 0;
    uint32_t address = 0;
    int64_t index = 0;     // the inverter's event index
    int64_t seenTime = 0;  // when the monitor read it
    Record record;         // as inv event writes it
};

struct SiteSnapshot {
    int64_t round = 0;      // rounds completed, from 1; 0 before the first
    int64_t roundTime = 0;  // seconds since 1970 when that round ended
    bool adapterPresent = true;
    std::string adapterPath;  // the device as resolved (/dev/serial/by-id/... where there is one)
    std::vector<TurbineView> turbines;  // by k
    AnemometerView anemometer;
    std::vector<EventView> events;  // the latest events read, at most a bounded number, newest last
    std::vector<Record> roundRecords;  // every record of the last round, in poll order
    struct Counters {
        int64_t polls = 0;
        int64_t answered = 0;
        int64_t failed = 0;
        int64_t overruns = 0;  // rounds that took longer than the interval
    } counters;
};

// One writer (the poll loop) and any number of readers.  A reader gets a copy;
// nothing it holds changes under it.  The board holds its snapshot as one
// unchanging shared value, so the lock is held only to hand the value over:
// a reader copying a large snapshot never holds up the poll loop's publish.
class SnapshotBoard {
  public:
    SnapshotBoard() : snapshot(std::make_shared<const SiteSnapshot>()) {}

    // Replaces the snapshot and wakes every reader waiting for a newer one.
    void publish(SiteSnapshot snapshot);
    SiteSnapshot current() const;
    // The first snapshot of a round after `round`, waiting up to `timeout`;
    // nothing when none came in time or the board was closed.
    std::optional<SiteSnapshot> waitNewer(int64_t round, std::chrono::milliseconds timeout) const;
    // Wakes every waiter for good: the monitor is ending.
    void close();
    bool closed() const;

  private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::shared_ptr<const SiteSnapshot> snapshot;
    bool isClosed = false;
};
