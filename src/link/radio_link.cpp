#include "link/radio_link.h"

#include <cstdio>

#include "core/interrupt.h"
#include "core/trace_output.h"

namespace {
constexpr uint32_t kFirstFrameCounter = 4;
}  // namespace

// The program-lifetime part of the stack: capture, assembler, dispatcher.
// The dispatcher's upper layers belong to the inverter protocol, which names
// the interface every connect selects in connectUpper.
RadioLink::RadioLink() : frameCounter(kFirstFrameCounter) {
    capture.setUpper(&assembler);
    assembler.setUpper(&dispatcher);
    dispatcher.window = &window;
}

RadioLink::~RadioLink() {
    drop();
}

void RadioLink::attach(std::unique_ptr<Link> opened) {
    drop();
    if (!opened) return;
    gone = false;
    adapterLossReported = false;
    dispatcher.setUpper(dispatcher.connectUpper);
    // Switching at once tells the capture layer its new lower layer and resets
    // it, which empties the capture and resets every layer already above it.
    opened->layer->setUpper(&capture);
    opened->layer->switchUpper();
    capture.switchUpper();
    // The dispatcher is switched in now too, not by the first frame: that
    // switch resets it, and a reset in the middle of the first exchange would
    // forget a sender's awaitingTxStatus, losing the first awaited status.
    assembler.switchUpper();
    port = std::move(opened);
}

void RadioLink::drop() {
    if (!port) return;
    // The capture layer outlives the port; it must not keep pointing at it.
    if (capture.lower == port->layer) capture.lower = nullptr;
    port.reset();
}

// Takes in what is still on its way (a late answer to the previous request) so
// that it cannot be mistaken for the answer to the next one.
bool RadioLink::flush(int ms) {
    if (port) {
        const uint32_t before = capture.length;
        port->drain(ms < 0 ? drainMs : ms);
        noteGone();
        if (capture.length > before) {
            const uint32_t drained = capture.length - before;
            if (verbosity)
                std::fprintf(stderr, "turbinectl: drained %u bytes before the next frame\n",
                             static_cast<unsigned>(drained));
        }
    }
    return capture.reset();
}

bool RadioLink::send(const ByteView& bytes) {
    if (!port || interrupted()) return false;
    if ((traceBits & kTraceSent) && !bytes.empty()) trace(bytes);
    if (assembler.tap && !bytes.empty()) assembler.tap->framesSent(bytes);
    if (port->layer->write(bytes) == kStreamGone) {
        port->gone = true;
        noteGone();
        return false;
    }
    return true;
}

bool RadioLink::wait(int ms) {
    if (!port) return false;
    const bool replied = port->wait(ms);
    noteGone();
    if ((traceBits & kTraceReceived) && capture.length != 0) trace(capture.view());
    return replied;
}

bool RadioLink::sendAndWait(const ByteView& bytes, int ms) {
    if (!send(bytes)) return false;
    return wait(ms);
}

void RadioLink::clearReplySignal() {
    // The port's own layer is the bottom of the stack: its reset is the latch's.
    if (port) port->layer->reset();
}

void RadioLink::noteGone() {
    if (!port || !port->gone) return;
    gone = true;
    adapterLossReported = false;
    // Closed now, not at the next connect: a USB adapter plugged in again
    // while its old device is still held open would get another ttyUSB number.
    drop();
}

const std::string& RadioLink::goneAdapterPath() const {
    return adapterPath.empty() ? device : adapterPath;
}

std::string RadioLink::adapterGoneReason() const {
    return "the adapter " + goneAdapterPath() + " is gone";
}

Clock& RadioLink::clock() const {
    return port ? *port->clock : steadyClock();
}

void RadioLink::pause(int ms) const {
    clock().pauseMs(ms);
}

void RadioLink::trace(const ByteView& bytes) const {
    traceBytes(bytes, withheldTraces > 0);
}

void RadioLink::setFrameTap(FrameTap* tap) {
    assembler.tap = tap;
}

uint8_t RadioLink::nextFrameId() {
    const uint8_t id = static_cast<uint8_t>(((frameCounter + 4) * 4) & 0xFF);
    frameCounter = (frameCounter + 1) & 0x1F;
    return id;
}
