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
};

// The flush before a frame drains what is still arriving for up to three
// reads of kSettleDrainMs each; a sender whose answers are checked so closely
// that a late one cannot pass for the next passes another read time-out
// (0: one read of 1 ms).
inline constexpr int kSettleDrainMs = 10;
