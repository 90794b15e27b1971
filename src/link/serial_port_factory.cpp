#include "link/port_factory.h"
#include "link/posix_serial_port.h"

namespace {

// The fallback factory: any device text that no other factory claims is taken
// as the path of a serial device.
class SerialPortFactory : public PortFactory {
  public:
    bool accepts(const char* device) override { return device && *device; }
    bool isFallback() override { return true; }
    Link* create(StreamLayer*& layer, const char* device, int baud, bool verbose) override {
        layer = nullptr;
        PosixSerialPort* port = PosixSerialPort::open(device, baud, verbose);
        if (!port) return nullptr;
        layer = port;
        return new Link(port, port);
    }
};

SerialPortFactory serialPortFactory;

}  // namespace
