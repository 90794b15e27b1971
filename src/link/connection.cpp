#include "link/connection.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "link/adapter_list.h"
#include "link/port_factory.h"
#include "link/posix_serial_port.h"

namespace {

constexpr const char* kByIdFolder = "/dev/serial/by-id";

bool openWith(RadioLink& radio, PortFactory* factory, int baud) {
    radio.forgetAdapterLoss();
    radio.adapterPath.clear();
    radio.baud = baud;
    if (!factory) return false;
    StreamLayer* layer = nullptr;
    std::unique_ptr<Link> link(
        factory->create(layer, radio.device.c_str(), baud, radio.verbosity != 0));
    if (!link || !layer) return false;
    // Only a serial device can go away and be opened again.
    if (factory->isFallback()) radio.adapterPath = byIdNameOf(radio.device, kByIdFolder);
    radio.attach(std::move(link));
    return true;
}

}  // namespace

bool connect(RadioLink& radio, int deviceIndex, int baud) {
    radio.drop();
    char path[512];
    if (!adapterPath(deviceIndex, path, sizeof path)) {
        radio.device.clear();
        radio.forgetAdapterLoss();
        radio.adapterPath.clear();
        if (radio.verbosity) std::fprintf(stderr, "- no serial adapter %d\n", deviceIndex);
        std::printf("unable to open communication device");
        return false;
    }
    radio.device = path;
    if (!openWith(radio, findPortFactory(path), baud)) return false;
    if (radio.verbosity)
        std::fprintf(stderr, "+ adapter %d is %s\n", deviceIndex, radio.adapterPath.c_str());
    return true;
}

bool connectDevice(RadioLink& radio, const char* device, int baud) {
    radio.drop();
    radio.device = device ? device : "";
    if (!openWith(radio, findPortFactory(radio.device.c_str()), baud)) return false;
    if (radio.verbosity && !radio.adapterPath.empty() && radio.adapterPath != radio.device)
        std::fprintf(stderr, "+ %s is %s\n", radio.device.c_str(), radio.adapterPath.c_str());
    return true;
}

ReopenAttempt reopenAdapter(RadioLink& radio) {
    ReopenAttempt attempt;
    const std::string path = radio.goneAdapterPath();
    if (!radio.adapterGone() || radio.adapterPath.empty()) {
        attempt.reason = "no adapter was lost";
        return attempt;
    }
    // A by-id link whose adapter is unplugged is removed, or left pointing at
    // nothing; either way there is nothing to open yet.
    if (::access(path.c_str(), F_OK) != 0) {
        attempt.reason = path + " does not exist";
        return attempt;
    }
    PosixSerialPort* port = PosixSerialPort::openQuietly(path.c_str(), radio.baud, attempt.reason);
    if (!port) return attempt;
    radio.attach(std::unique_ptr<Link>(new Link(port, port)));
    attempt.reopened = true;
    return attempt;
}
