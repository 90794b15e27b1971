#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "link/radio_link.h"

// A serial line on a virtual clock between the code under test and a scripted
// device in the same test: the device takes every write at once, on the
// caller's thread, and answers through deliver(); a read hands over what was
// delivered, and a read that finds nothing moves the clock on by its read
// time-out instead of waiting, as the in-process simulated site does on
// virtual time.  No thread and no pseudo-terminal, so an answer is always
// there within the attempt it answers, and a test of time-outs, retries and
// pauses takes no wall time.
//
// The line is shared by the port (which the run's link owns) and the device,
// so either may go first: a device gone takes no more writes, a port gone
// reads no more deliveries.
class VirtualLine {
  public:
    using Device = std::function<void(const std::vector<uint8_t>& written)>;

    // Opens a port on the line as the run's link port (the old one is closed)
    // and names it `device` there; `take` is the scripted device.
    static std::shared_ptr<VirtualLine> attach(RadioLink& link, const std::string& device,
                                               Device take);

    // Bytes from the device to the code under test.
    void deliver(const std::vector<uint8_t>& bytes);
    // The device stops taking writes (its destructor calls this).
    void detach() { device = nullptr; }

    // The run's clock: the link's clock while the port is open.
    VirtualClock clock;

  private:
    friend class VirtualLinePort;
    Device device;
    std::deque<uint8_t> toCode;
};
