#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <string>

#include "link/connection.h"
#include "link/link.h"
#include "link/posix_serial_port.h"
#include "link/radio_link.h"
#include "radio_module_player.h"
#include "support/hex_bytes.h"
#include "support/pseudo_terminal.h"

namespace {

class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    // Connects and returns what was printed on standard output meanwhile;
    // standard error (the -v traces and the reasons) is kept in `err`.
    std::string connectPrinting(const char* device, int baud, bool& ok) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ok = connectDevice(link, device, baud);
        std::fflush(stdout);
        err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }

    PseudoTerminal pty;
    RadioLink link;
    std::string err;
};

TEST_F(SerialPortTest, OpensRaw8N1WithoutFlowControlAndCarriesEveryByte) {
    bool ok = false;
    EXPECT_EQ(connectPrinting(pty.slavePath().c_str(), 115200, ok), "");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(link.connected());
    EXPECT_EQ(link.device, pty.slavePath());

    termios line{};
    ASSERT_EQ(tcgetattr(pty.slaveHold, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);

    // Bytes a cooked line would change (CR, LF, XON, XOFF, ^C) pass unchanged.
    const auto frame = bytes("7e 00 06 0d 0a 11 13 03 7f 45");
    EXPECT_TRUE(link.send(viewOf(frame)));
    EXPECT_EQ(hexString(pty.read(frame.size(), 2000)), hexString(frame));
}

TEST_F(SerialPortTest, VerboseOpenNamesTheDeviceAndSpeed) {
    link.verbosity = 1;
    bool ok = false;
    // Progress, so on standard error: standard output stays the data.
    EXPECT_EQ(connectPrinting(pty.slavePath().c_str(), 9600, ok), "");
    EXPECT_EQ(err, "ftopen\n+ opened " + pty.slavePath() + " at 9600 baud\n");
    EXPECT_TRUE(ok);
}

TEST_F(SerialPortTest, SecondOpenOfTheSameDeviceFailsUntilTheFirstIsClosed) {
    bool ok = false;
    connectPrinting(pty.slavePath().c_str(), 115200, ok);
    ASSERT_TRUE(ok);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PosixSerialPort* second = PosixSerialPort::open(pty.slavePath().c_str(), 115200, true);
    std::fflush(stdout);
    const std::string secondErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unable to open communication device");
    EXPECT_EQ(secondErr.rfind("- " + pty.slavePath() + " is in use by another program\n", 0), 0u)
        << secondErr;
    EXPECT_EQ(second, nullptr);
    delete second;

    link.drop();
    PosixSerialPort* third = PosixSerialPort::open(pty.slavePath().c_str(), 115200, false);
    EXPECT_NE(third, nullptr);
    delete third;
}

// The terminal's exclusive flag as the kernel holds it, -1 when it cannot be
// read.  Read back rather than tried with a second open, since the tests run
// as root and root's opens pass the flag by.
int exclusiveFlag(int fd) {
    int on = -1;
    return ioctl(fd, TIOCGEXCL, &on) == 0 ? on : -1;
}

TEST_F(SerialPortTest, TheTerminalIsExclusiveOnlyWhileTheLinkHoldsIt) {
    bool ok = false;
    connectPrinting(pty.slavePath().c_str(), 115200, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(exclusiveFlag(pty.slaveHold), 1);
    link.drop();
    EXPECT_EQ(exclusiveFlag(pty.slaveHold), 0);

    // An open that fails after taking the device gives it back as well.
    connectPrinting(pty.slavePath().c_str(), 12345, ok);
    ASSERT_FALSE(ok);
    EXPECT_EQ(exclusiveFlag(pty.slaveHold), 0);
}

TEST_F(SerialPortTest, OpenFailuresPrintTheirTextAndLeaveNoLink) {
    struct Case {
        std::string device;
        int baud;
        uint32_t verbosity;
        std::string printed;
        std::string trace;  // the -v line, first on standard error
    };
    const Case cases[] = {
        {"/nonexistent/ttyUSB7", 115200, 0, "unable to open communication device", ""},
        {"/nonexistent/ttyUSB7", 115200, 1, "unable to open communication device",
         "- cannot open /nonexistent/ttyUSB7: No such file or directory\n"},
        {pty.slavePath(), 12345, 0, "baud rate err", ""},
        {"/dev/null", 9600, 0, "port setup err", ""},
    };
    for (const Case& c : cases) {
        // A working link first: a failed connect must not leave the old one.
        bool ok = false;
        connectPrinting(pty.slavePath().c_str(), 115200, ok);
        ASSERT_TRUE(ok);
        link.verbosity = c.verbosity;
        EXPECT_EQ(connectPrinting(c.device.c_str(), c.baud, ok), c.printed) << c.device;
        if (c.trace.empty()) {
            EXPECT_EQ(err.rfind("turbinectl: ", 0), 0u) << err;
        } else {
            EXPECT_EQ(err.rfind(c.trace, 0), 0u) << err;
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(link.connected());
        link.verbosity = 0;
    }
}

TEST_F(SerialPortTest, ClosingRestoresTheLineSettingsFoundAtOpen) {
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slaveHold, &before), 0);
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_lflag |= ECHO;
    ASSERT_EQ(tcsetattr(pty.slaveHold, TCSANOW, &before), 0);

    bool ok = false;
    connectPrinting(pty.slavePath().c_str(), 230400, ok);
    ASSERT_TRUE(ok);
    termios during{};
    tcgetattr(pty.slaveHold, &during);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B230400));
    EXPECT_EQ(during.c_lflag & ECHO, 0u);

    link.drop();
    termios after{};
    tcgetattr(pty.slaveHold, &after);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_NE(after.c_lflag & ECHO, 0u);
}

TEST_F(SerialPortTest, FailedReconnectLeavesNoLinkAndTouchesNoPort) {
    bool ok = false;
    connectPrinting(pty.slavePath().c_str(), 115200, ok);
    ASSERT_TRUE(ok);
    connectPrinting("/nonexistent/ttyUSB7", 115200, ok);
    ASSERT_FALSE(ok);

    pty.write(wireFrame("88 01 4e 49 00"));
    EXPECT_TRUE(link.flush());
    EXPECT_FALSE(link.wait(50));
    EXPECT_FALSE(link.send(ByteView("abc")));
    EXPECT_FALSE(link.sendAndWait(ByteView("abc"), 50));
    EXPECT_TRUE(pty.readAvailable(50).empty());
    EXPECT_EQ(link.dispatcher.lastApiId, 0u);
}

TEST_F(SerialPortTest, ReconnectEmptiesTheCaptureAndTheAssemblerHuntsAgain) {
    bool ok = false;
    connectPrinting(pty.slavePath().c_str(), 115200, ok);
    ASSERT_TRUE(ok);
    // Half a frame arrives, then the link is replaced.
    const auto frame = wireFrame("88 01 4e 49 00");
    pty.write(std::vector<uint8_t>(frame.begin(), frame.begin() + 4));
    EXPECT_FALSE(link.wait(50));
    EXPECT_EQ(link.capture.length, 4u);

    connectPrinting(pty.slavePath().c_str(), 115200, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(link.capture.length, 0u);
    // The rest of the old frame is noise now; the next whole frame is an answer.
    pty.write(joined({std::vector<uint8_t>(frame.begin() + 4, frame.end()), frame}));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(link.wait(500));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(link.dispatcher.lastApiId, 0x88u);
}

}  // namespace
