// systemd's notices as datagrams to a socket of the test's own, by path and
// as an abstract socket.
#include "service/service_notifier.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "support/program_runner.h"

namespace {

// A datagram socket bound to `name` (a leading '@' makes it abstract).
class NoticeSocket {
  public:
    explicit NoticeSocket(const std::string& name) {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = 0;
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                        name.size() + (name[0] == '@' ? 0 : 1));
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~NoticeSocket() { close(fd); }
    // The next datagram, or "" when none is waiting.
    std::string take() {
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }
    int fd = -1;
    bool bound = false;
};

TEST(ServiceNotifier, EachNoticeIsOneDatagramByPathOrAbstractName) {
    const std::string marker = writeTempFile("notify.marker", "");
    const std::string path = marker.substr(0, marker.rfind('/')) + "/notify.socket";
    unlink(path.c_str());
    const std::string abstractName = "@turbinectl-test-" + std::to_string(getpid());
    for (const std::string& name : {path, abstractName}) {
        NoticeSocket socket(name);
        ASSERT_TRUE(socket.bound) << name;
        const ServiceNotifier notifier(name.c_str());
        EXPECT_TRUE(notifier.active());
        EXPECT_EQ(notifier.send("READY=1\nSTATUS=1 of 1 turbines reachable"), "") << name;
        EXPECT_EQ(notifier.send("STOPPING=1"), "");
        EXPECT_EQ(socket.take(), "READY=1\nSTATUS=1 of 1 turbines reachable");
        EXPECT_EQ(socket.take(), "STOPPING=1");
        EXPECT_EQ(socket.take(), "");
    }
}

TEST(ServiceNotifier, WithoutASocketNothingIsSentAndAMissingOneIsNamed) {
    EXPECT_FALSE(ServiceNotifier(nullptr).active());
    EXPECT_EQ(ServiceNotifier("").send("READY=1"), "");
    const ServiceNotifier gone("/nonexistent/notify");
    EXPECT_EQ(gone.send("READY=1"), "cannot notify /nonexistent/notify: No such file or directory");
}

}  // namespace
