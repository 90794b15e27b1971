#pragma once
#include <cstdint>

#include "core/byte_view.h"
#include "link/protocol_layer.h"

// What read, write and poll return when the device itself went away (a
// USB adapter unplugged, a pseudo-terminal whose other side closed): only a
// serial port says so, and only for a hang-up, EIO, ENODEV, ENXIO or an end
// of file.  Any other negative result is a failure of that one call.
inline constexpr int kStreamGone = -2;

// An abstract byte stream; the serial port and the simulated site implement it.
class Stream {
  public:
    virtual ~Stream() = default;
    // Reads what arrives within the read time-out and hands it up the stack:
    // 1 when nothing arrived, 0 after data went up, negative on a device error
    // (kStreamGone when the device is gone).
    virtual int poll() = 0;
    // Bytes read (0 when nothing arrived within the read time-out), negative
    // on error (kStreamGone when the device is gone).
    virtual int read(uint8_t* buffer, int max) = 0;
    virtual int write(const ByteView& bytes) {
        return write(bytes.data, static_cast<int>(bytes.length));
    }
    virtual int write(const uint8_t* data, int count) = 0;
};

// The bottom layer of the receive stack and the layer half of a port.
class StreamLayer : public LayerBase, public ReplyLatch, public virtual Stream {
  public:
    void receive(const ByteView& data) override;
    // Only the reply latch: the bottom layer's reset does not reach the layers above.
    bool reset() override { return ReplyLatch::reset(); }
    void control(int signal) override { ReplyLatch::control(signal); }
    void setLower(LayerBase* layer) override { LayerBase::setLower(layer); }
    bool isDisposable() override { return true; }
    int poll() override;
};

// A stream with a settable read time-out.
class SerialPort : public virtual Stream {
  public:
    virtual void setReadTimeout(int ms) = 0;
};
