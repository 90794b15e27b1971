#include "sim/sim_port.h"

#include <gtest/gtest.h>

#include <memory>

#include "link/link.h"
#include "link/port_factory.h"
#include "sim/sim_api_frame.h"
#include "support/hex_bytes.h"

namespace {

// Reads until count bytes have come; a read that brings nothing ends it.
std::vector<uint8_t> readBytes(SerialPort& port, size_t count) {
    std::vector<uint8_t> got;
    uint8_t buffer[512];
    while (got.size() < count) {
        const int n = port.read(buffer, sizeof buffer);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

}  // namespace

TEST(SimPortFactory, ClaimsSimWithOrWithoutOptions) {
    for (const char* device : {"sim", "sim:seed=3", "sim:"}) {
        PortFactory* factory = findPortFactory(device);
        ASSERT_NE(factory, nullptr) << device;
        EXPECT_TRUE(factory->accepts(device)) << device;
    }
    PortFactory* sim = findPortFactory("sim");
    EXPECT_FALSE(sim->accepts("simulator"));
    EXPECT_FALSE(sim->accepts("/dev/ttyUSB0"));
    EXPECT_NE(findPortFactory("/dev/ttyUSB0"), sim);
}

TEST(SimPortFactory, RefusesMalformedOptionsWithAMessage) {
    PortFactory* factory = findPortFactory("sim:nonsense=1");
    ASSERT_NE(factory, nullptr);
    StreamLayer* layer = reinterpret_cast<StreamLayer*>(1);
    testing::internal::CaptureStderr();
    Link* link = factory->create(layer, "sim:nonsense=1", 115200, false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(err, "sim: unknown option 'nonsense'\n");
}

TEST(SimPort, ReadReturnsWhatTheSiteWroteOrNothingAfterTheTimeOut) {
    PortFactory* factory = findPortFactory("sim:hop=1");
    StreamLayer* layer = nullptr;
    std::unique_ptr<Link> link(factory->create(layer, "sim:hop=1", 115200, false));
    ASSERT_TRUE(link);
    ASSERT_EQ(layer, static_cast<StreamLayer*>(link->layer));
    SerialPort* port = link->port;

    uint8_t buffer[512];
    port->setReadTimeout(30);
    int64_t before = simNowUs();
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0);
    EXPECT_GE(simNowUs() - before, 30000);

    auto frame = simApiFrame({0x08, 0x01, 'S', 'L'});
    EXPECT_EQ(port->write(frame.data(), static_cast<int>(frame.size())),
              static_cast<int>(frame.size()));
    port->setReadTimeout(500);
    EXPECT_EQ(hexString(readBytes(*port, 13)), "7e 00 09 88 01 53 4c 00 40 00 00 01 96");
}

// On virtual time the port's waits move the site's clock, not the wall's: a
// read time-out passes in full on the link's clock, a pause moves it on, and
// an answer ends the read when the site has it ready.
TEST(SimPort, OnVirtualTimeAWaitMovesTheLinksClockToTheMomentItEnds) {
    const char* device = "sim:virtual-time=1";
    StreamLayer* layer = nullptr;
    std::unique_ptr<Link> link(findPortFactory(device)->create(layer, device, 115200, false));
    ASSERT_TRUE(link);
    Clock& clock = *link->clock;
    EXPECT_FALSE(clock.real());
    SerialPort* port = link->port;

    uint8_t buffer[512];
    const int64_t start = clock.nowUs();
    port->setReadTimeout(30000);
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0);
    EXPECT_EQ(clock.nowUs() - start, 30000000);

    clock.pauseMs(250);
    EXPECT_EQ(clock.nowUs() - start, 30250000);

    auto frame = simApiFrame({0x08, 0x01, 'S', 'L'});
    port->write(frame.data(), static_cast<int>(frame.size()));
    const int64_t sent = clock.nowUs();
    port->setReadTimeout(500);
    EXPECT_EQ(hexString(readBytes(*port, 13)), "7e 00 09 88 01 53 4c 00 40 00 00 01 96");
    EXPECT_LT(clock.nowUs() - sent, 500000);
}

TEST(SimPort, TheWallClockLinkStaysOnRealTime) {
    StreamLayer* layer = nullptr;
    std::unique_ptr<Link> link(findPortFactory("sim")->create(layer, "sim", 115200, false));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->clock->real());
}
