#pragma once

#include "core/byte_view.h"
#include "core/clock.h"
#include "link/stream.h"

// The one current connection through which every frame is written and every
// answer awaited.  It owns its port (through the port's StreamLayer).  Its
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

extern Link* currentLink;

// The link operations every sender uses: flush, send, wait for the reply.
// The flush before a frame drains what is still arriving for up to three
// reads of kSettleDrainMs each; linkFlushFor takes another read time-out
// (0: one read of 1 ms), for senders whose answers are checked so closely
// that a late one cannot pass for the next.
inline constexpr int kSettleDrainMs = 10;
bool linkFlush();
bool linkFlushNow();
bool linkFlushFor(int drainMs);
bool linkSend(const ByteView& bytes);
// A time of 0 means the timeout setting.
bool linkWait(int ms);
bool linkSendAndWait(const ByteView& bytes, int ms);

// The clock of the run's connection (the wall clock while none is open):
// waits, pauses and time reads of commands go through it.
Clock& linkClock();
// Pauses ms milliseconds on that clock, less when the run is interrupted.
void linkPause(int ms);
