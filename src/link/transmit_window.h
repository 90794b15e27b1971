#pragma once
#include <array>
#include <cstdint>

// The transmit requests of one streamed request that the local radio module
// holds: each leaves with a frame identifier of its own, and its transmit
// status (0x8B) is matched to it by that identifier alone, never by the
// order in which statuses come.  A status whose identifier is not in flight
// (never sent by the window, or settled already) confirms nothing; it is
// counted, and with -v said.
//
// The identifiers come from 160-254, clear of the inverter frames sent one
// by one (16-155, RadioLink::nextFrameId plus the frames of one request)
// and of the small ones of the AT commands.  An identifier is handed out
// again only when no status for it can still be owed.
class TransmitWindow {
  public:
    enum class FrameState : uint8_t {
        Free,       // not sent by the window (or long forgotten)
        InFlight,   // sent, no status yet
        Delivered,  // its status said delivered
        Failed,     // its status said not delivered
        Retired,    // no longer awaited; a late status for it is taken quietly
    };

    // Opens the window for one request: statuses count from now on.
    void open();
    // Closes it: what is still in flight is retired.
    void close();
    bool isOpen() const { return open_; }

    // A fresh identifier, marked in flight.
    uint8_t sendFrame();
    // Stops awaiting the frame's status (it did not come in time).
    void retire(uint8_t frameId);
    FrameState state(uint8_t frameId) const { return states[frameId]; }
    // The delivery status byte of a Failed frame.
    uint8_t deliveryStatus(uint8_t frameId) const { return delivery[frameId]; }

    // A transmit status from the dispatcher.  True when it settled a frame
    // in flight (the sender waiting on the window should look).
    bool onTransmitStatus(uint8_t frameId, uint8_t deliveryStatus);

    // Statuses that confirmed nothing, over the run.
    uint32_t strayStatuses = 0;
    // Nonzero: each stray status is said on standard error.
    uint32_t verbosity = 0;
    // The run's window: up to this many transmit requests of one buffer
    // write in flight (--window; 1 sends each frame after the status of the
    // one before, as without a window).
    uint32_t runWindow = kDefaultWindow;
    // Set when the module refused a frame for want of buffers: the most it
    // held at once then.  0 while it never refused.
    uint32_t moduleHolds = 0;

    // Chosen on the paced simulator (docs/firmware.md "Streamed frames").
    static constexpr uint32_t kDefaultWindow = 4;
    static constexpr uint32_t kLargestWindow = 16;
    static constexpr uint8_t kFirstId = 160;
    static constexpr uint8_t kLastId = 254;

  private:
    std::array<FrameState, 256> states{};
    std::array<uint8_t, 256> delivery{};
    std::array<uint32_t, 256> retiredAt{};
    uint32_t framesSent = 0;
    uint8_t nextId = kFirstId;
    bool open_ = false;
};

// Delivery status of a module that had no free buffer for the frame.
constexpr uint8_t kModuleBuffersFull = 0x32;
