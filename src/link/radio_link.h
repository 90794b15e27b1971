#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/byte_view.h"
#include "core/clock.h"
#include "link/api_frame_assembler.h"
#include "link/api_frame_dispatcher.h"
#include "link/capture_layer.h"
#include "link/frame_tap.h"
#include "link/link.h"

// The run's connection to the local radio module: the open port (while one
// is open), the receive stack above it (capture, API frame assembler,
// dispatcher; the inverter interfaces above the dispatcher belong to the
// protocol), the transmit frame counter and the trace switch.  Every frame is
// written and every answer awaited through it.
class RadioLink {
  public:
    RadioLink();
    ~RadioLink();
    RadioLink(const RadioLink&) = delete;
    RadioLink& operator=(const RadioLink&) = delete;

    bool connected() const { return port != nullptr; }
    // Puts the receive stack on a newly opened port; the old one is closed.
    // A port attached ends the loss of the adapter (below).
    void attach(std::unique_ptr<Link> opened);
    // Closes the port (it gets its own settings back); nothing when none is open.
    void drop();

    // Takes in what is still arriving (link.h: kRunDrain is the run's own
    // drain, 0 only what has arrived), then resets the receive stack for the
    // next reply.
    bool flush(int ms = kRunDrain);
    bool flushNow() { return flush(0); }
    // Once the run is interrupted nothing more goes out.
    bool send(const ByteView& bytes);
    // Waits up to ms for the reply signal.
    bool wait(int ms);
    bool sendAndWait(const ByteView& bytes, int ms);
    // Clears the reply signal and nothing else: what the receive stack holds
    // of a reply on its way stays.
    void clearReplySignal();

    // The clock of the open port (the wall clock while none is open): waits,
    // pauses and time reads of commands go through it.
    Clock& clock() const;
    // Pauses ms milliseconds on that clock, less when the run is interrupted.
    void pause(int ms) const;

    // The identifier of the next inverter transmit frame: multiples of 4 from
    // 16 to 140, never 0 (which would suppress the transmit status) and clear
    // of the small identifiers the AT commands use.
    uint8_t nextFrameId();

    // Shows every frame written and every frame received to tap (null: to
    // nothing); the tap must outlive its use here.
    void setFrameTap(FrameTap* tap);

    CaptureLayer capture;
    ApiFrameAssembler assembler;
    ApiFrameDispatcher dispatcher;
    // The transmit requests of a streamed request in flight (--window).
    TransmitWindow window;
    std::unique_ptr<Link> port;
    // The device text of the last connect attempt ("" before the first).
    std::string device;
    // The serial device a reopen opens and its speed, set by connect: the
    // /dev/serial/by-id name of the device opened where it has one (a ttyUSB
    // number changes when an adapter is plugged in again, its by-id name
    // does not), else the device text; empty for a port no reopen can open
    // (the simulated site).
    std::string adapterPath;
    int baud = 0;

    // The adapter went away under the open port (a hang-up, EIO, ENODEV,
    // ENXIO or an end of file; stream.h): the port is closed at once, so the
    // device can come back, and from then on every request fails at once
    // without sending (ExchangeStatus::AdapterGone) until a connect or a
    // reopen (site/adapter_reopen.h) attaches a port again.
    bool adapterGone() const { return gone; }
    // The path of the adapter that went: its adapterPath, else the device text.
    const std::string& goneAdapterPath() const;
    // "the adapter <path> is gone": the reason of every request from the loss on.
    std::string adapterGoneReason() const;
    // The loss is said once on standard error, by whoever acts on it first
    // (the program entry after the command that met it, or the reopen),
    // which sets this.
    bool adapterLossReported = false;
    // A new connect starts without the loss, whether it opens a port or not.
    void forgetAdapterLoss() {
        gone = false;
        adapterLossReported = false;
    }
    // The run's drain before every frame, in ms (link.h; set drain, --drain).
    int drainMs = 0;
    uint32_t verbosity = 0;  // nonzero: progress and diagnostic messages
    uint32_t traceBits = 0;  // which traffic is printed, see kTrace*
    // Open WithheldTrace scopes (core/trace_output.h): while one is open the
    // traces show a placeholder, not the bytes.
    int withheldTraces = 0;

    // Writes a trace of the bytes, withheld while a scope says so.
    void trace(const ByteView& bytes) const;

  private:
    // Closes the port when it said its device is gone and marks the loss.
    void noteGone();

    uint32_t frameCounter;
    bool gone = false;
};

constexpr uint32_t kTraceReceived = 0x01;  // bytes received after each wait
constexpr uint32_t kTraceRequest = 0x02;   // each inverter request before sending
constexpr uint32_t kTraceFrames = 0x04;    // radio frames of each exchange
constexpr uint32_t kTraceSent = 0x08;      // every frame written to the adapter
constexpr uint32_t kTraceReply = 0x100;    // the reply packet received
