#pragma once
#include <string>

// systemd's notification socket, without libsystemd: $NOTIFY_SOCKET names a
// datagram socket (a path, or with a leading '@' an abstract socket whose
// name follows), and each notice is one datagram of NAME=value lines
// ("READY=1", "STATUS=...", "WATCHDOG=1", "STOPPING=1").  A service manager
// that did not ask for notices sets no socket; then nothing is sent.
class ServiceNotifier {
  public:
    // The socket as $NOTIFY_SOCKET gives it; null or empty: notify nobody.
    explicit ServiceNotifier(const char* socketName);

    bool active() const { return !name.empty(); }
    const std::string& socketName() const { return name; }

    // Sends the lines as one datagram; empty when sent (or nobody asked),
    // else the reason, naming the socket.
    std::string send(const std::string& lines) const;

  private:
    std::string name;
};
