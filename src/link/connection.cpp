#include "link/connection.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "link/api_frame_assembler.h"
#include "link/api_frame_dispatcher.h"
#include "link/capture_layer.h"
#include "link/link.h"
#include "link/port_factory.h"

namespace {

std::string& lastDevice() {
    static std::string device;
    return device;
}

// The program-lifetime part of the stack.  The dispatcher's upper layers
// belong to the inverter protocol, which wires its interface pairs once and
// names interface s in connectUpper; every connect selects it again.
void wireUpperStack() {
    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    apiFrameAssembler().setUpper(&dispatcher);
    dispatcher.setUpper(dispatcher.connectUpper);
}

void dropCurrentLink() {
    delete currentLink;
    currentLink = nullptr;
}

// Closing the port at exit puts the line's own settings back.  Registered
// after the first port is made, so it runs before the program-lifetime layers
// and whatever the port factory made are destroyed.
void closeLinkAtExit() {
    dropCurrentLink();
}

bool openWith(PortFactory* factory, const char* device, int baud) {
    CaptureLayer& capture = captureLayer();
    if (!factory) return false;
    StreamLayer* layer = nullptr;
    Link* link = factory->create(layer, device, baud);
    if (!link || !layer) {
        delete link;
        return false;
    }
    // Switching at once tells the capture layer its new lower layer and resets
    // it, which empties the capture and resets every layer already above it.
    layer->setUpper(&capture);
    layer->switchUpper();
    ApiFrameAssembler& assembler = apiFrameAssembler();
    capture.setUpper(&assembler);
    capture.switchUpper();
    // The dispatcher is switched in now too, not by the first frame: that
    // switch resets it, and a reset in the middle of the first exchange would
    // forget a sender's awaitingTxStatus, losing the first awaited status.
    assembler.switchUpper();
    currentLink = link;
    static const bool closeRegistered = std::atexit(closeLinkAtExit) == 0;
    (void)closeRegistered;
    return true;
}

}  // namespace

void dropLink() {
    dropCurrentLink();
}

bool connect(int deviceIndex, int baud) {
    wireUpperStack();
    dropCurrentLink();
    char path[512];
    if (!adapterPath(deviceIndex, path, sizeof path)) {
        lastDevice().clear();
        if (verbosity) std::fprintf(stderr, "- no serial adapter %d\n", deviceIndex);
        std::printf("unable to open communication device");
        return false;
    }
    lastDevice() = path;
    return openWith(findPortFactory(path), path, baud);
}

bool connectDevice(const char* device, int baud) {
    wireUpperStack();
    dropCurrentLink();
    lastDevice() = device ? device : "";
    return openWith(findPortFactory(lastDevice().c_str()), lastDevice().c_str(), baud);
}

const char* connectedDevice() {
    return lastDevice().c_str();
}
