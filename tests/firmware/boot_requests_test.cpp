#include "firmware/boot_requests.h"

#include <chrono>
#include <ctime>
#include <functional>

#include "bootloader_model.h"
#include "firmware/buffer_requests.h"
#include "firmware_fixture.h"
#include "support/hex_bytes.h"

// Each request goes to the fixture's run and target.
class BootRequests : public FirmwareTest {
  protected:
    // The CRC a request read, or -1 when it failed.
    int32_t pageCrcOr(uint32_t first, uint32_t count) {
        int32_t crc = -1;
        return bootPageCrc(run.session, run.target(), first, count, crc) ? crc : -1;
    }
    int32_t pageCrcOr(uint32_t count) {
        int32_t crc = -1;
        return bootPageCrc(run.session, run.target(), count, crc) ? crc : -1;
    }
    int32_t bufferCrcOr() {
        int32_t crc = -1;
        return bufferCrc(run.session, run.target(), crc) ? crc : -1;
    }
};

TEST_F(BootRequests, EachRequestGoesOutInItsFormWithItsWords) {
    Session& session = run.session;
    const Target& target = run.target();
    const uint8_t data[] = {1, 2, 3, 4};
    BootloaderModel model;
    start([&](const SeenRequest& r) {
        if (r.code == kBootHaltCode) return FakeReply::words({3});
        if (r.code == kBootResetCode) return FakeReply::words({4});
        return model.answer(r);
    });
    const struct {
        const char* what;
        std::function<void()> call;
        uint16_t code;
        bool bootloaderForm;
        const char* payload;
    } cases[] = {
        {"init", [&] { bootInit(session, target); }, 0x8100, true, ""},
        {"page crc from", [&] { pageCrcOr(16, 4); }, 0x8105, true, "10 00 04 00"},
        {"page crc", [&] { pageCrcOr(7); }, 0x8105, true, "00 00 07 00"},
        {"reset", [&] { bootReset(session, target, true); }, 0x8107, false, "11 11 22 22"},
        {"halt", [&] { bootHalt(session, target); }, 0x8109, false, "11 11 22 22"},
        {"clear app", [&] { bootClearApp(session, target); }, 0x810C, true, ""},
        {"enter", [&] { bootEnter(session, target); }, 0x8108, false, "57 1e"},
        {"exit", [&] { bootExit(session, target); }, 0x8108, true, "00 00"},
        {"status", [&] { bootStatus(session, target); }, 0x8108, true, "57 1e"},
        {"check", [&] { bootCheck(session, target); }, 0x8108, false, "57 1e"},
        {"write", [&] { bufferWrite(session, target, 8, ByteView(data, 4)); }, 0x8201, true,
         "08 00 02 00 01 02 03 04"},
        {"fill", [&] { bufferFill(session, target, 3, 256, 0x1FF55); }, 0x8202, true,
         "03 00 00 01 55 ff"},
        {"read", [&] { bufferRead(session, target, 16, 32); }, 0x8203, true, "10 00 20 00"},
        {"crc", [&] { bufferCrcOr(); }, 0x8204, true, ""},
        {"store", [&] { bufferStore(session, target, 0xFFFF, 0x1234); }, 0x8205, true,
         "ff ff 34 12"},
        {"load", [&] { bufferLoad(session, target, 5); }, 0x8206, true, "05 00"},
    };
    for (const auto& c : cases) {
        site->clearRequests();
        c.call();
        const auto seen = requests();
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].code, c.code) << c.what;
        EXPECT_EQ(seen[0].service, c.bootloaderForm ? 0xBB : 10) << c.what;
        EXPECT_EQ(seen[0].address, c.bootloaderForm ? kBootloaderAddress : 101u) << c.what;
        EXPECT_EQ(hexString(seen[0].payload), hexString(bytes(c.payload))) << c.what;
    }
}

TEST_F(BootRequests, ProgramInfoCarriesTheCurrentTime) {
    start([](const SeenRequest&) { return FakeReply::words({0}); });
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_TRUE(bootProgramInfo(run.session, run.target(), 3, 0xBEEF, 300).answered());
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 0x8106);
    const auto words = seen[0].words();
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 3);
    EXPECT_EQ(words[1], 0xBEEF);
    EXPECT_EQ(words[2], 1000);
    EXPECT_EQ(words[3], 300);
    const uint32_t sent = words[4] | (static_cast<uint32_t>(words[5]) << 16);
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
}

// The answer's words decide each result; a word that is not the one expected
// never counts as a confirmation.
TEST_F(BootRequests, AnswersDecideTheResults) {
    run.target().policy.attempts = 1;
    Session& session = run.session;
    const Target& target = run.target();
    const FirmwareConstants c = testFirmwareConstants();
    const uint8_t four[] = {1, 2, 3, 4};
    const struct {
        const char* what;
        FakeReply answer;
        std::function<int32_t()> call;
        int32_t expected;
    } cases[] = {
        {"page crc with echo", FakeReply::words({0x1234, 16, 4}), [&] { return pageCrcOr(16, 4); },
         0x1234},
        {"page crc with swapped echo", FakeReply::words({0x1234, 4, 16}),
         [&] { return pageCrcOr(16, 4); }, -1},
        {"page crc at the end of a longer answer", FakeReply::words({9, 9, 0x1234, 16, 4}),
         [&] { return pageCrcOr(16, 4); }, 0x1234},
        {"page crc answer too short", FakeReply::words({0x1234, 16}),
         [&] { return pageCrcOr(16, 4); }, -1},
        {"page crc from page 0", FakeReply::words({0x4321, 0, 4}), [&] { return pageCrcOr(4); },
         0x4321},
        {"write echoed", FakeReply::words({8, 2}),
         [&] { return int32_t{bufferWrite(session, target, 8, ByteView(four, 4)).answered()}; }, 1},
        {"write took fewer words", FakeReply::words({8, 1}),
         [&] { return int32_t{bufferWrite(session, target, 8, ByteView(four, 4)).answered()}; }, 0},
        {"write echo swapped", FakeReply::words({2, 8}),
         [&] { return int32_t{bufferWrite(session, target, 8, ByteView(four, 4)).answered()}; }, 0},
        {"fill echoed", FakeReply::words({0, 16}),
         [&] { return int32_t{bufferFill(session, target, 0, 16, 0x55).answered()}; }, 1},
        {"fill refused", FakeReply::words({0, 0}),
         [&] { return int32_t{bufferFill(session, target, 0, 16, 0x55).answered()}; }, 0},
        {"store confirmed", FakeReply::words({3, 0x1234, 0}),
         [&] { return int32_t{bufferStore(session, target, 3, 0x1234).answered()}; }, 1},
        {"store refused", FakeReply::words({3, 0x1234, 1}),
         [&] { return int32_t{bufferStore(session, target, 3, 0x1234).answered()}; }, 0},
        {"load confirmed", FakeReply::words({3}),
         [&] { return int32_t{bufferLoad(session, target, 3).answered()}; }, 1},
        {"load of another page", FakeReply::words({4}),
         [&] { return int32_t{bufferLoad(session, target, 3).answered()}; }, 0},
        {"buffer crc", FakeReply::words({0xABCD}), [&] { return bufferCrcOr(); }, 0xABCD},
        {"entered", FakeReply::words({c.bootEntryConfirm}),
         [&] { return int32_t{bootEnter(session, target).answered()}; }, 1},
        {"still in the application", FakeReply::words({17}),
         [&] { return int32_t{bootEnter(session, target).answered()}; }, 0},
        {"exited", FakeReply::words({c.bootExitConfirm}),
         [&] { return int32_t{bootExit(session, target).answered()}; }, 1},
        {"not exited", FakeReply::words({c.bootEntryConfirm}),
         [&] { return int32_t{bootExit(session, target).answered()}; }, 0},
        {"halted", FakeReply::words({3}),
         [&] { return int32_t{bootHalt(session, target).answered()}; }, 1},
        {"reset confirmed", FakeReply::words({4}),
         [&] { return int32_t{bootReset(session, target, true).answered()}; }, 1},
        {"reset answered otherwise", FakeReply::words({3}),
         [&] { return int32_t{bootReset(session, target, true).answered()}; }, 0},
        {"no answer to the buffer crc", FakeReply::none(), [&] { return bufferCrcOr(); }, -1},
        {"no answer to the status", FakeReply::none(),
         [&] { return bootStatus(session, target).word; }, 0},
    };
    for (const auto& k : cases) {
        const FakeReply answer = k.answer;
        start([answer](const SeenRequest&) { return answer; });
        EXPECT_EQ(k.call(), k.expected) << k.what;
    }
}

TEST_F(BootRequests, OddByteCountIsNotSent) {
    start([](const SeenRequest&) { return FakeReply::words({0, 1}); });
    const uint8_t three[] = {1, 2, 3};
    EXPECT_FALSE(bufferWrite(run.session, run.target(), 0, ByteView(three, 3)));
    EXPECT_TRUE(requests().empty());
}

// Without waiting the reset goes out once and the radio's transmit status is
// enough: the inverter may restart before it could answer.
TEST_F(BootRequests, ResetWithoutWaitingNeedsNoAnswer) {
    run.target().policy.attempts = 4;
    start([](const SeenRequest&) { return FakeReply::none(); });
    EXPECT_TRUE(bootReset(run.session, run.target(), false));
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(BootRequests, UnconfirmedHaltTriesEachAttemptOnceThenPauses) {
    run.target().policy.attempts = 2;
    run.target().policy.timeoutMs = 100;
    start([](const SeenRequest&) { return FakeReply::words({2}); });
    // The pause is on the run's clock, the site's virtual one.
    const Clock& clock = run.session.link.clock();
    const int64_t begin = clock.nowMs();
    EXPECT_FALSE(bootHalt(run.session, run.target()));
    const int64_t took = clock.nowMs() - begin;
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_GE(took, 3000);
}
