#include "link/connection.h"

#include <cstdio>
#include <string>

#include "link/port_factory.h"

namespace {

bool openWith(RadioLink& radio, PortFactory* factory, int baud) {
    if (!factory) return false;
    StreamLayer* layer = nullptr;
    std::unique_ptr<Link> link(
        factory->create(layer, radio.device.c_str(), baud, radio.verbosity != 0));
    if (!link || !layer) return false;
    radio.attach(std::move(link));
    return true;
}

}  // namespace

bool connect(RadioLink& radio, int deviceIndex, int baud) {
    radio.drop();
    char path[512];
    if (!adapterPath(deviceIndex, path, sizeof path)) {
        radio.device.clear();
        if (radio.verbosity) std::fprintf(stderr, "- no serial adapter %d\n", deviceIndex);
        std::printf("unable to open communication device");
        return false;
    }
    radio.device = path;
    return openWith(radio, findPortFactory(path), baud);
}

bool connectDevice(RadioLink& radio, const char* device, int baud) {
    radio.drop();
    radio.device = device ? device : "";
    return openWith(radio, findPortFactory(radio.device.c_str()), baud);
}
