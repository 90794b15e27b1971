#include "link/link.h"

#include "core/interrupt.h"

Link::~Link() {
    delete layer;
}

// Only polls that brought nothing are counted, so a wait never ends while data
// keeps arriving; it returns as soon as a poll that delivered data left the
// reply signal set.
bool Link::wait(int ms) {
    int readTimeout;
    int polls;
    if (ms > 200) {
        readTimeout = 20;
        polls = ms / 20 - 2;
    } else if (ms > 5) {
        readTimeout = ms / 5;
        polls = 4;
    } else {
        readTimeout = ms < 0 ? 0 : ms;
        polls = 1;
    }
    port->setReadTimeout(readTimeout);
    while (polls > 0) {
        if (interrupted() || gone) return false;
        int r = layer->poll();
        if (r == kStreamGone) {
            gone = true;
            return false;
        }
        if (r != 0) {
            --polls;
        } else if (layer->replied) {
            return true;
        }
    }
    return layer->replied;
}

// Takes in what is still on its way (link.h), then clears the reply signal.
void Link::drain(int ms) {
    if (gone) return;
    if (ms <= 0) {
        port->setReadTimeout(0);
        if (layer->poll() == kStreamGone) gone = true;
    } else {
        const int read = ms < kDrainReadMs ? ms : kDrainReadMs;
        port->setReadTimeout(read);
        for (int waited = 0; waited < ms; waited += read) {
            const int r = layer->poll();
            if (r == kStreamGone) gone = true;
            if (r == 0 || gone) break;
        }
    }
    layer->reset();
}
