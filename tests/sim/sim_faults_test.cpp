// Faults are drawn from the seed: the same seed and the same traffic give the
// same faults, run after run.
#include <gtest/gtest.h>

#include "site_driver.h"
#include "support/hex_bytes.h"

namespace {

// Twenty status requests, one every 100 ms; the log of what came back.
std::string traffic(const std::string& options, uint32_t* checksumFailures = nullptr) {
    SiteDriver d(options);
    std::string log;
    for (uint8_t i = 0; i < 20; ++i) {
        for (const auto& f : d.exchange(transmitRequest(static_cast<uint8_t>(32 + i), 0, 0,
                                                        framedRequest(0x0500, 0, i, {})),
                                        100000))
            log += std::to_string(f.atUs) + " " + hexString(f.data).substr(0, 2) + "\n";
    }
    if (checksumFailures) *checksumFailures = d.checksumFailures;
    return log;
}

size_t count(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(SimFaults, AreReproducibleBySeed) {
    const std::string options = "loss=0.3,duplicate=0.3,txfail=0.2,corrupt=0.1";
    std::string a = traffic(options + ",seed=11"), b = traffic(options + ",seed=11"),
                c = traffic(options + ",seed=12");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(SimFaults, EachFaultShowsAsTheWorkstationWouldSeeIt) {
    const std::string clean = traffic("");
    EXPECT_EQ(count(clean, " 8b"), 20u);
    EXPECT_EQ(count(clean, " 90"), 40u);  // every reply in two packets

    // Lost on the way up: the hop acknowledges it, no reply comes.
    std::string up = traffic("loss-up=1");
    EXPECT_EQ(count(up, " 8b"), 20u);
    EXPECT_EQ(count(up, " 90"), 0u);
    // Lost on the way down: some packets of replies are missing.
    std::string down = traffic("loss-down=0.5,seed=3");
    EXPECT_GT(count(down, " 90"), 0u);
    EXPECT_LT(count(down, " 90"), 40u);
    // Duplicated: every reply comes twice.
    EXPECT_EQ(count(traffic("duplicate=1"), " 90"), 80u);
    // Late: the reply of the first request arrives only after the hold-back,
    // while later requests are being exchanged.
    SiteDriver late("late=1,late-ms=250");
    auto first = late.exchange(transmitRequest(32, 0, 0, framedRequest(0x0500, 0, 1, {})), 100000);
    ASSERT_EQ(first.size(), 1u);  // only the transmit status within 100 ms
    EXPECT_EQ(hexString(first[0].data).substr(0, 2), "8b");
    auto second = late.exchange(transmitRequest(33, 0, 0, framedRequest(0x0500, 0, 2, {})), 200000);
    // The first reply (two packets) arrives late; the second is still held back.
    EXPECT_EQ(framesOf(second, 0x90).size(), 2u);
    ASSERT_EQ(inverterReplies(second).size(), 1u);
    EXPECT_EQ(inverterReplies(second)[0][4] & 0x3F, 1);  // the sequence of the first request

    // A transmit failure is reported and nothing is delivered.
    SiteDriver d("txfail=1");
    auto frames = d.exchange(transmitRequest(32, 0, 0, framedRequest(0x0500, 0, 1, {})), 100000);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hexString(frames[0].data), "8b 20 10 01 03 21 00");

    // Corruption breaks the checksum of frames on the serial line.
    uint32_t failures = 0;
    std::string corrupted = traffic("corrupt=1", &failures);
    EXPECT_TRUE(corrupted.empty());
    EXPECT_EQ(failures, 60u);
}

TEST(SimFaults, SilentInvertersStillHaveTheirFramesAcknowledged) {
    std::string silent = traffic("silent=1");
    EXPECT_EQ(count(silent, " 8b"), 20u);
    EXPECT_EQ(count(silent, " 90"), 0u);
}
