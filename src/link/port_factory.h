#pragma once

#include "link/link.h"

// Creates a port and its link for a device text: a serial device path, or a
// kind that another factory claims (the simulated site claims "sim").  Each
// factory registers itself during static initialisation.
class PortFactory {
  public:
    virtual ~PortFactory() = default;
    // True if this factory opens the given device text.
    virtual bool accepts(const char* device) = 0;
    // Opens the device; on success sets layer to the new port's StreamLayer and
    // returns the link that owns it, otherwise returns null (after printing the
    // failure texts of the port; with verbose, the port's diagnostics too).
    virtual Link* create(StreamLayer*& layer, const char* device, int baud, bool verbose) = 0;
    // The factory used when no other accepts the device (the serial one).
    virtual bool isFallback() { return false; }

    PortFactory* next = nullptr;

  protected:
    PortFactory();
};

// The factory for a device: the first non-fallback factory that accepts it,
// else the fallback; null when none is registered.
PortFactory* findPortFactory(const char* device);

// Path of the N-th USB serial adapter: /dev/serial/by-id entries sorted by
// name, or when that folder is missing, /dev/ttyUSB* then /dev/ttyACM* by
// number.  False when there is no N-th adapter.
bool adapterPath(int index, char* path, unsigned size);
