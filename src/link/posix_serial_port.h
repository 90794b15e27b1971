#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

#include "link/stream.h"

// A USB-serial adapter (or any terminal device) opened through termios: the
// bottom layer of the receive stack.  Created by the serial port factory and
// destroyed with its link, which restores the line's previous settings and
// releases the exclusive hold on the device.
class PosixSerialPort : public SerialPort, public StreamLayer {
  public:
    // Opens the device exclusively at 8N1 without flow control; null after
    // printing the failure text when that is not possible (with verbose, the
    // diagnostics of each step too).
    static PosixSerialPort* open(const char* path, int baud, bool verbose);
    // The same without a word on either stream: the reason of a failure
    // goes into `reason` (a reopen that tries again and again says it once).
    static PosixSerialPort* openQuietly(const char* path, int baud, std::string& reason);
    ~PosixSerialPort() override;

    void setReadTimeout(int ms) override { readTimeoutMs = ms < 0 ? 0 : ms; }
    int read(uint8_t* buffer, int max) override;
    using Stream::write;
    int write(const uint8_t* data, int count) override;

    int fd = -1;
    int readTimeoutMs = 200;

  private:
    static PosixSerialPort* open(const char* path, int baud, bool verbose, std::string* quiet);
    PosixSerialPort(int descriptor, const termios& previous) : fd(descriptor), saved(previous) {}
    termios saved;
};

// The termios speed constant for a rate in bits per second; false for a rate
// the system cannot set.
bool baudConstant(int baud, speed_t& out);

// The rates baudConstant knows, for a message that refuses another one.
std::string baudRateList();
