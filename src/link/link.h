#pragma once

#include "core/byte_view.h"
#include "core/clock.h"
#include "link/stream.h"

// One open port.  It owns the port (through the port's StreamLayer).  Its
// clock is the one the port's read time-outs run on: the wall clock for a
// serial device, the site's own for a simulated site on virtual time.
class Link {
  public:
    Link(StreamLayer* portLayer, SerialPort* serialPort, Clock& portClock = steadyClock())
        : layer(portLayer), port(serialPort), clock(&portClock) {}
    virtual ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Waits for the reply signal; only polls that brought nothing are counted,
    // so a wait never ends while data keeps arriving.
    virtual bool wait(int ms);
    // Takes in what is still arriving, then clears the reply signal.
    virtual void drain(int ms);

    StreamLayer* layer;
    SerialPort* port;
    Clock* clock;
    // The port said its device is gone (kStreamGone): waits and drains end
    // at once from then on, and the radio link closes this port.
    bool gone = false;
};

// The drain before a frame takes in what is still arriving (a late answer to
// an earlier request), so that it is decoded, counted and, when it answers
// nothing, dropped before the next request goes out.  A drain of 0 takes
// only what has already arrived, without waiting: since every reply is
// matched to its request, a late one can no longer pass for the next.  A
// drain of N ms waits up to N ms for something late, in reads of at most
// kDrainReadMs, and ends with the first read that brings something; a radio
// that needs it gets it with `set drain` or --drain (30 is three reads of
// 10 ms, the drain of earlier versions).
inline constexpr int kDrainReadMs = 10;
// The longest drain a run may ask for.
inline constexpr int kLongestDrainMs = 1000;
// A request's drain that is the run's own (RadioLink::drainMs).
inline constexpr int kRunDrain = -1;
