#include "service/service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

ServiceNotifier::ServiceNotifier(const char* socketName) : name(socketName ? socketName : "") {}

std::string ServiceNotifier::send(const std::string& lines) const {
    if (name.empty()) return "";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path holds the path with its 0 byte; an abstract name starts with a
    // 0 byte in place of the '@' and is as long as the address length says.
    const bool abstract = name[0] == '@';
    if (name.size() + (abstract ? 0 : 1) > sizeof address.sun_path)
        return "the notification socket " + name + " has a name longer than a socket address";
    std::memcpy(address.sun_path, name.data(), name.size());
    if (abstract) address.sun_path[0] = 0;
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "cannot notify " + name + ": " + std::strerror(errno);
    ssize_t sent = -1;
    do {
        sent = sendto(fd, lines.data(), lines.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&address), length);
    } while (sent < 0 && errno == EINTR);
    const int error = errno;
    close(fd);
    if (sent < 0) return "cannot notify " + name + ": " + std::strerror(error);
    return "";
}
