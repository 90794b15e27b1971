#include "sim/sim_inverter.h"

#include <gtest/gtest.h>

#include "core/byte_view.h"
#include "core/crc16.h"
#include "core/firmware_constants.h"
#include "sim/sim_inverter_framing.h"
#include "site_driver.h"
#include "support/hex_bytes.h"

namespace {

constexpr int64_t kHost = 1700000000;

// Owns the options and the inverter built from them; options is declared first, so it is destroyed
// last. The constructor uses EXPECT_TRUE because the ASSERT macros return from the function, which
// a constructor does not allow.
struct InverterFixture {
    explicit InverterFixture(const std::string& text = "", int turbine = 1) {
        std::string error;
        EXPECT_TRUE(options.parse(text, error)) << error;
        inverter = std::make_unique<SimInverter>(options, turbine, at(0));
    }
    // Ties both clocks together: host seconds advance once per 1000 ms, so at(1999) still gives
    // kHost + 1.
    static SimInstant at(int64_t ms) { return SimInstant{ms, kHost + ms / 1000}; }

    // Skips framing and CRC. The words go into the payload low byte first, and the request is
    // handled at nowMs, which this call does not advance.
    SimReply ask(uint16_t code, const std::vector<uint16_t>& words = {}, uint32_t address = 0,
                 uint16_t security = 0, uint8_t sequence = 5, uint8_t service = 10) {
        SimRequest r;
        r.address = address;
        r.service = service;
        r.sequence = sequence;
        r.code = code;
        r.security = security;
        for (uint16_t w : words) {
            r.payload.push_back(static_cast<uint8_t>(w));
            r.payload.push_back(static_cast<uint8_t>(w >> 8));
        }
        return inverter->handle(r, at(nowMs));
    }

    SimOptions options;
    std::unique_ptr<SimInverter> inverter;
    int64_t nowMs = 1000;
};

// Reads the i-th 16-bit word, low byte first. The checked at() throws on a payload that is too
// short, so the test fails instead of reading past the end.
uint16_t word(const std::vector<uint8_t>& p, size_t i) {
    return static_cast<uint16_t>(p.at(2 * i) | (p.at(2 * i + 1) << 8));
}
// The index counts 16-bit words, not 32-bit values: word32(p, 2) joins words 2 and 3, low word
// first.
uint32_t word32(const std::vector<uint8_t>& p, size_t i) {
    return word(p, i) | (static_cast<uint32_t>(word(p, i + 1)) << 16);
}

// The security code as the workstation computes it.
uint16_t securityCode(uint8_t sequence, uint16_t a, uint16_t b, int level) {
    auto p = [](uint32_t x) { return static_cast<uint16_t>(((~x & 0xFF) << 8) | (x & 0xFF)); };
    return static_cast<uint16_t>(
        static_cast<uint16_t>(p(sequence) + (a ^ defaultFirmwareConstants().securityMask) - b) *
        p(static_cast<uint32_t>(level)));
}

std::vector<std::vector<uint8_t>> unframed(const std::vector<std::vector<uint8_t>>& framed) {
    std::vector<std::vector<uint8_t>> packets;
    SimPacketDeframer d;
    for (const auto& f : framed) d.feed(f.data(), f.size(), packets);
    return packets;
}

}  // namespace

TEST(SimInverterFraming, AnswersValidFramesAndIgnoresDamagedOnes) {
    InverterFixture f;
    auto good = framedRequest(0x0300, 0, 7, {});
    auto badCrc = good;
    // The frame ends in 10 03, so the fourth byte from the end belongs to the CRC. Flipping a bit
    // there leaves the header and the framing intact.
    badCrc[badCrc.size() - 4] ^= 0x01;
    auto shortFrame = bytes("10 01 00 00 00 0a 07 00 03 00 10 03");  // 9 bytes, no CRC
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
        size_t replies;
    };
    std::vector<uint8_t> two = good;
    two.insert(two.end(), good.begin(), good.end());
    const Case cases[] = {
        {"one frame", {good}, 1},
        {"noise before the start", {bytes("00 41 10 05"), good}, 1},
        {"split in three chunks",
         {{good.begin(), good.begin() + 3},
          {good.begin() + 3, good.end() - 1},
          {good.end() - 1, good.end()}},
         1},
        {"two frames in one chunk", {two}, 2},
        {"wrong CRC", {badCrc}, 0},
        {"short packet", {shortFrame}, 0},
    };
    // One inverter serves all the cases, so its framing must also recover from whatever the case
    // before left behind. Replies are summed over the chunks, because a chunk may complete no
    // packet or several.
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> replies;
        for (const auto& chunk : c.chunks) {
            auto r = f.inverter->receive(chunk.data(), chunk.size(), f.at(1000));
            replies.insert(replies.end(), r.begin(), r.end());
        }
        EXPECT_EQ(replies.size(), c.replies) << c.name;
    }
}

TEST(SimInverterFraming, ReplyCarriesKindCodeOwnAddressAndDoublesEvery10) {
    InverterFixture f;
    // Sequence 16 puts a 10 into the request; event 16's reply starts 10 00.
    auto request = framedRequest(0x3300, 0, 16, {16});
    // Without a doubled 10 in the request, the test would no longer cover the removal of doubling
    // on the way in.
    ASSERT_NE(hexString(request).find("10 10"), std::string::npos);
    auto framed = f.inverter->receive(request.data(), request.size(), f.at(1000));
    ASSERT_EQ(framed.size(), 1u);
    const auto& wire = framed[0];
    EXPECT_EQ(hexString(std::vector<uint8_t>(wire.begin(), wire.begin() + 2)), "10 01");
    EXPECT_EQ(hexString(std::vector<uint8_t>(wire.end() - 2, wire.end())), "10 03");
    // 65 00 00 | 0a | 80+16 | 00 33 | 00 00 | 10 10 00 (index 16) ...
    EXPECT_EQ(hexString(std::vector<uint8_t>(wire.begin() + 2, wire.begin() + 14)),
              "65 00 00 0a 90 00 33 00 00 10 10 00");
    auto packets = unframed(framed);
    ASSERT_EQ(packets.size(), 1u);
    const auto& p = packets[0];
    Crc16 crc;
    // The CRC covers the packet after the doubled 10s are reduced to one, without its own two
    // bytes, which follow low byte first.
    crc.update(ByteView(p.data(), static_cast<uint32_t>(p.size() - 2)));
    EXPECT_EQ(crc.value(), p[p.size() - 2] | (p[p.size() - 1] << 8));
    // The 11 bytes are address 3, service 1, kind and sequence 1, code 2, security 2 and CRC 2;
    // the other 18 are the event record.
    EXPECT_EQ(p.size(), 11u + 18u);
}

TEST(SimInverter, AnswersItsOwnAddressAddressZeroAndTheBootloaderForm) {
    InverterFixture f("", 2);  // turbine 2: address 102
    EXPECT_TRUE(f.ask(0x0300, {}, 0).send);
    EXPECT_TRUE(f.ask(0x0300, {}, 102).send);
    EXPECT_FALSE(f.ask(0x0300, {}, 101).send);
    // The address FFFFBB is answered only together with service BB; the next line sends the same
    // request with the ordinary service 10 and gets silence.
    EXPECT_TRUE(f.ask(0x8108, {0}, 0xFFFFBB, 0, 5, 0xBB).send);
    EXPECT_FALSE(f.ask(0x8108, {0}, 0xFFFFBB, 0, 5, 10).send);
    EXPECT_FALSE(f.ask(0x7777).send);  // a code it does not know
}

TEST(SimInverter, ChecksTheSecurityCodeWhileALevelIsInForce) {
    InverterFixture f;
    SimReply level = f.ask(0x7002, {3});
    ASSERT_TRUE(level.send);
    ASSERT_EQ(level.payload.size(), 6u);
    EXPECT_EQ(word(level.payload, 0), 3);
    // The two words after the level go into every security code from here on.
    uint16_t a = word(level.payload, 1), b = word(level.payload, 2);

    EXPECT_FALSE(f.ask(0x0300, {}, 0, 0, 9).send);
    EXPECT_FALSE(f.ask(0x0300, {}, 0, static_cast<uint16_t>(securityCode(9, a, b, 3) + 1), 9).send);
    EXPECT_TRUE(f.ask(0x0300, {}, 0, securityCode(9, a, b, 3), 9).send);
    // The sequence is part of the code, so each request needs a newly computed one even though a,
    // b and the level stay the same.
    EXPECT_TRUE(f.ask(0x0300, {}, 0, securityCode(10, a, b, 3), 10).send);
    // The status shows the level in its access field.
    EXPECT_EQ(word(f.ask(0x0500, {}, 0, securityCode(11, a, b, 3), 11).payload, 37), 3);

    // Idle for longer than the lapse: requests without a code are answered again.
    f.nowMs += SimInverter::kSecurityLapseMs + 1000;
    EXPECT_TRUE(f.ask(0x0300).send);

    // Level 0 turns security off with a reply of only the level word.
    f.ask(0x7002, {2});
    // Sent with security 0 while level 2 is in force: the level request itself is answered without
    // a code.
    SimReply off = f.ask(0x7002, {0});
    EXPECT_EQ(hexString(off.payload), "00 00");
    EXPECT_TRUE(f.ask(0x0300).send);
}

TEST(SimInverter, GuardedRequestsNeedTheirGuardWordsAndLevel) {
    InverterFixture f;
    const uint16_t stall = f.options.constants.stallGuard;
    EXPECT_FALSE(f.ask(0x4415, {static_cast<uint16_t>(stall ^ 1), 1}).send);
    EXPECT_FALSE(f.inverter->controls.stalled);
    EXPECT_TRUE(f.ask(0x4415, {stall, 1}).send);
    EXPECT_TRUE(f.inverter->controls.stalled);

    // Enabling needs level 2 at least.
    EXPECT_FALSE(f.ask(0x4200, {0}).send);
    EXPECT_TRUE(f.inverter->controls.enabled);
    SimReply level = f.ask(0x7002, {2});
    uint16_t a = word(level.payload, 1), b = word(level.payload, 2);
    EXPECT_TRUE(f.ask(0x4200, {0}, 0, securityCode(6, a, b, 2), 6).send);
    EXPECT_FALSE(f.inverter->controls.enabled);
    SimReply status = f.ask(0x0500, {}, 0, securityCode(7, a, b, 2), 7);
    EXPECT_EQ(word(status.payload, 35), 0x0200);  // evb_system: Disabled
    EXPECT_EQ(word(status.payload, 19), 0);       // rpm
}

TEST(SimInverter, KeyLockedTurbineWaitsForItsSiteKeyReset) {
    InverterFixture f("keylocked=1");
    const uint16_t guard = f.options.constants.siteKeyGuard;
    auto key = [&](uint8_t seq) {
        return static_cast<uint16_t>(seq * f.options.constants.siteKeyFactor);
    };
    EXPECT_FALSE(f.ask(0x0500).send);
    EXPECT_TRUE(f.ask(0x8108, {0}).send);  // the boot query still tells the address
    EXPECT_FALSE(f.ask(0x0228, {key(5), guard}, 0, 0, 5).send);  // not to its own address
    EXPECT_FALSE(f.ask(0x0228, {key(5), static_cast<uint16_t>(guard + 1)}, 101, 0, 5).send);
    EXPECT_FALSE(f.ask(0x0228, {key(4), guard}, 101, 0, 5).send);  // key of another sequence
    EXPECT_TRUE(f.ask(0x0228, {key(5), guard}, 101, 0, 5).send);
    EXPECT_TRUE(f.ask(0x0500).send);

    InverterFixture second("keylocked=1", 2);  // only turbine 1 is locked
    EXPECT_TRUE(second.ask(0x0500).send);
}

TEST(SimInverter, RecordsHaveTheirLayouts) {
    InverterFixture f("clock-offset=-3725");
    SimReply time = f.ask(0x0300);
    // The request runs at 1000 ms, hence kHost + 1; the offset then sets the clock back by 1 h 2
    // min 5 s, giving 1699996276.
    EXPECT_EQ(word32(time.payload, 0), static_cast<uint32_t>(kHost + 1 - 3725));
    EXPECT_TRUE(f.ask(0x0301, {0x5678, 0x1234}).send);
    EXPECT_EQ(word32(f.ask(0x0300).payload, 0), 0x12345678u);

    SimReply info = f.ask(0x0108);
    const int tables = f.inverter->setpoints.tableCount();
    // Ten fixed words, the last of them the table count, then one CRC word per table: three tables
    // would make 26 bytes.
    ASSERT_EQ(info.payload.size(), 20u + 2u * static_cast<size_t>(tables));
    EXPECT_EQ(word(info.payload, 9), tables);
    for (int t = 0; t < tables; ++t)
        EXPECT_EQ(word(info.payload, 10 + static_cast<size_t>(t)),
                  f.inverter->setpoints.tableCrc(t));

    SimReply lock = f.ask(0x0233, {1});
    EXPECT_EQ(hexString(lock.payload), "01 00");

    // Events: a list of at most 5, newest first; a single event by number.
    SimReply list = f.ask(0x3400, {9, 0});
    // Nine events are asked for and five come. Six header words precede entries of eight words
    // each, so word w of entry k is at 6 + 8k + w.
    ASSERT_EQ(list.payload.size(), 12u + 5u * 16u);
    EXPECT_EQ(word(list.payload, 0), 5);
    uint16_t total = word(list.payload, 1);
    EXPECT_EQ(word(list.payload, 6 + 7), total);   // newest entry's tag
    EXPECT_EQ(word(list.payload, 6 + 3), 0x0050);  // the lock just set was logged
    SimReply one = f.ask(0x3300, {2});
    // The event number followed by one eight-word entry, which puts the tag at word 1 + 7 = 8.
    ASSERT_EQ(one.payload.size(), 18u);
    EXPECT_EQ(word(one.payload, 0), 2);
    EXPECT_EQ(word(one.payload, 8), 2);

    // Data records: 74 bytes whose last word is the CRC of the others.
    for (uint16_t code : {0x2700, 0x2300}) {
        SimReply r = f.ask(code, {1, 0});
        ASSERT_EQ(r.payload.size(), 74u) << code;
        Crc16 crc;
        crc.update(ByteView(r.payload.data(), 72));
        EXPECT_EQ(word(r.payload, 36), crc.value()) << code;
        EXPECT_LT(word32(r.payload, 0), word32(r.payload, 2)) << code;
    }
    EXPECT_EQ(f.ask(0x2001).payload.size(), 24u);
    EXPECT_EQ(f.ask(0x8011).payload.size(), 8u);

    SimReply ics = f.ask(0x5004, {62, 5});
    EXPECT_EQ(ics.payload.size(), 8u);  // 62 and 63 only
    EXPECT_EQ(word(ics.payload, 1), 2);
}

TEST(SimInverterStatus, IsTheSameForTheSameSeedAndTimeAndEvolvesWithTime) {
    InverterFixture a("seed=3"), b("seed=3"), other("seed=4");
    auto at = [](InverterFixture& f, int64_t ms) {
        f.nowMs = ms;
        return f.ask(0x0500).payload;
    };
    auto first = at(a, 5000);
    // The status is 39 words; the indexes below count from its start.
    ASSERT_EQ(first.size(), 78u);
    EXPECT_EQ(word(first, 0), 412);
    EXPECT_EQ(word(first, 1), 310);
    EXPECT_EQ(first, at(b, 5000));
    EXPECT_NE(first, at(other, 5000));

    // Over a minute of wind: values move within plausible bounds, energy only grows.
    uint32_t lastWh = word32(first, 4);
    bool changed = false;
    for (int64_t ms = 6000; ms < 66000; ms += 1000) {
        auto s = at(a, ms);
        changed = changed || word(s, 13) != word(first, 13);
        EXPECT_GE(word32(s, 4), lastWh);
        lastWh = word32(s, 4);
        // Read as signed, so that a negative power such as FFFF fails as -1 and is not taken for
        // 65535.
        int16_t power = static_cast<int16_t>(word(s, 13));
        EXPECT_GT(power, 0);
        EXPECT_LE(power, 2400);
        EXPECT_NEAR(word(s, 8) / 10.0, 120.5, 1.0);    // v_l1
        EXPECT_NEAR(word(s, 16) / 100.0, 60.0, 0.05);  // f_line
        EXPECT_EQ(word(s, 35), 0x0100);                // Running
    }
    EXPECT_TRUE(changed);
    // A single step may leave the energy count unchanged, but the whole minute must raise it.
    EXPECT_GT(lastWh, word32(first, 4));
}
