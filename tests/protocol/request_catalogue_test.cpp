#include "protocol/request_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/firmware_constants.h"
#include "link_fixture.h"
#include "protocol/boot_query.h"

namespace {

// An inverter that answers every request with the payload set for its code
// (empty by default) unless the code is silenced.
class CatalogueTest : public LinkFixture {
  protected:
    void SetUp() override {
        LinkFixture::SetUp();
        start(inverterScript([this](const SentRequest& request, std::vector<uint8_t>& payload) {
            std::lock_guard<std::mutex> lock(mutex);
            if (silent.count(request.code)) return false;
            payload = payloads[request.code];
            return true;
        }));
    }
    void answer(uint16_t code, std::vector<uint8_t> payload) {
        std::lock_guard<std::mutex> lock(mutex);
        payloads[code] = std::move(payload);
    }
    void silence(uint16_t code) {
        std::lock_guard<std::mutex> lock(mutex);
        silent[code] = true;
    }

    std::mutex mutex;
    std::map<uint16_t, std::vector<uint8_t>> payloads;
    std::map<uint16_t, bool> silent;
};

struct OperationCase {
    const char* name;
    std::function<ExchangeResult()> run;
    uint16_t code;
    std::vector<uint16_t> words;
};

TEST_F(CatalogueTest, EachOperationSendsItsCodeAndArgumentWords) {
    const FirmwareConstants& k = session().constants;
    Session& s = session();
    const Target& t = target();
    uint32_t seconds = 0;
    answer(0x0300, {0x01, 0x02, 0x03, 0x04});
    const OperationCase cases[] = {
        {"lock", [&] { return setTurbineLock(s, t, -1); }, 0x0233, {0xFFFF}},
        {"read time", [&] { return readInverterTime(s, t, seconds); }, 0x0300, {}},
        {"set time -1", [&] { return setInverterTime(s, t, -1); }, 0x0301, {0xFFFF, 0xFFFF}},
        {"set time", [&] { return setInverterTime(s, t, 0x12345678); }, 0x0301, {0x5678, 0x1234}},
        {"ping", [&] { return pingInverter(s, t); }, 0x0500, {}},
        {"data log info", [&] { return readDataLogInfo(s, t); }, 0x2001, {}},
        {"data log record", [&] { return readDataLogRecord(s, t, 300); }, 0x2300, {300}},
        {"day record", [&] { return readDayRecord(s, t, 70000); }, 0x2700, {0x1170, 0x0001}},
        {"day record -2", [&] { return readDayRecord(s, t, -2); }, 0x2700, {0xFFFE, 0xFFFF}},
        {"data counts", [&] { return readDataCounts(s, t); }, 0x2800, {}},
        {"event", [&] { return readEvent(s, t, 5); }, 0x3300, {5}},
        {"events", [&] { return readEvents(s, t, 10, 40); }, 0x3400, {10, 40}},
        {"stall on", [&] { return setStall(s, t, 0); }, 0x4415, {k.stallGuard, 1}},
        {"stall off", [&] { return setStall(s, t, 3); }, 0x4415, {k.stallGuard, 0}},
        {"field 3", [&] { return setControlValue(s, t, 3, 0x12345); }, 0x4416, {0x2345}},
        {"power", [&] { return setControlValue(s, t, 1, -100); }, 0x4417, {0xFF9C}},
        {"rpm", [&] { return setControlValue(s, t, 2, 250); }, 0x4418, {250}},
        {"ics", [&] { return readIcs(s, t, 2, 8); }, 0x5004, {2, 8}},
        {"ripple", [&] { return readVinRipple(s, t); }, 0x8011, {}},
        {"info", [&] { return readInverterInfo(s, t); }, 0x0108, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = requestsSent().size();
        EXPECT_TRUE(c.run());
        auto requests = requestsSent();
        ASSERT_EQ(requests.size(), before + 1);
        const SentRequest& sent = requests.back();
        EXPECT_EQ(sent.code, c.code);
        EXPECT_EQ(sent.words, c.words);
        EXPECT_EQ(sent.address, 101u);
        EXPECT_EQ(sent.service, 10);
        EXPECT_EQ(sent.security, 0);
    }
}

TEST_F(CatalogueTest, OperationsTakeTheNextSequenceNumberButSetValuesShareIt) {
    ASSERT_TRUE(pingInverter(session(), target()));
    ASSERT_TRUE(setControlValue(session(), target(), 1, 5));
    ASSERT_TRUE(setControlValue(session(), target(), 2, 6));
    ASSERT_TRUE(pingInverter(session(), target()));
    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].sequenceByte, 10);
    EXPECT_EQ(requests[1].sequenceByte, 11);
    EXPECT_EQ(requests[2].sequenceByte, 11);
    EXPECT_EQ(requests[3].sequenceByte, 11);
    EXPECT_EQ(session().sequence.peek(), 12u);
}

TEST_F(CatalogueTest, InvalidControlFieldIsRefusedWithoutSending) {
    testing::internal::CaptureStdout();
    bool ok = setControlValue(session(), target(), 4, 100).answered();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid field.\n");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(requestsSent().empty());
}

TEST_F(CatalogueTest, ReadInverterTimeTakesTheClockFromTheReply) {
    answer(0x0300, {0x78, 0x56, 0x34, 0x12});
    uint32_t seconds = 0;
    ASSERT_TRUE(readInverterTime(session(), target(), seconds));
    EXPECT_EQ(seconds, 0x12345678u);

    answer(0x0300, {0x78, 0x56});
    seconds = 7;
    EXPECT_FALSE(readInverterTime(session(), target(), seconds)) << "a reply without the clock";
    EXPECT_EQ(seconds, 7u);
}

TEST_F(CatalogueTest, SecurityLevelTakesTheChallengesAndSignsLaterRequests) {
    SecurityState& security = session().security;
    answer(0x7002, {0x00, 0x00, 0x34, 0x12, 0x78, 0x56});
    ASSERT_TRUE(setSecurityLevel(session(), target(), 7));
    EXPECT_EQ(security.level, 7);
    EXPECT_EQ(security.challengeA, 0x1234);
    EXPECT_EQ(security.challengeB, 0x5678);
    EXPECT_EQ(security.mask, session().constants.securityMask);
    ASSERT_TRUE(pingInverter(session(), target()));

    // Too short to hold both challenges: no level is in force any more.
    for (auto payload : {std::vector<uint8_t>{0x00, 0x00}, std::vector<uint8_t>{0, 0, 1, 2, 3}}) {
        security = {7, 0x1234, 0x5678};
        answer(0x7002, payload);
        EXPECT_FALSE(setSecurityLevel(session(), target(), 7));
        EXPECT_EQ(security.level, 0);
        EXPECT_EQ(security.challengeA, 0);
    }
    ASSERT_TRUE(pingInverter(session(), target()));

    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].words, std::vector<uint16_t>{7});
    EXPECT_EQ(requests[0].security, 0);
    const SecurityState granted{7, 0x1234, 0x5678, session().constants.securityMask};
    EXPECT_EQ(requests[1].security, securityCode(granted, requests[1].sequenceByte));
    EXPECT_NE(requests[1].security, 0);
    EXPECT_EQ(requests[4].security, 0);
}

TEST_F(CatalogueTest, FailedSecurityLevelLeavesTheStateAsItWas) {
    silence(0x7002);
    target().policy.attempts = 1;
    session().security = {3, 1, 2};
    EXPECT_FALSE(setSecurityLevel(session(), target(), 5));
    EXPECT_EQ(session().security.level, 3);
    EXPECT_EQ(session().security.challengeA, 1);
}

TEST_F(CatalogueTest, EnableAsksForSecurityLevelTwoFirst) {
    answer(0x7002, {0, 0, 1, 0, 2, 0});
    ASSERT_TRUE(enableTurbine(session(), target(), true));
    ASSERT_TRUE(enableTurbine(session(), target(), false));  // level 2 is in force now
    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].code, 0x7002);
    EXPECT_EQ(requests[0].words, std::vector<uint16_t>{2});
    EXPECT_EQ(requests[1].code, 0x4200);
    EXPECT_EQ(requests[1].words, std::vector<uint16_t>{1});
    EXPECT_NE(requests[1].security, 0);
    EXPECT_EQ(requests[2].words, std::vector<uint16_t>{0});
}

TEST_F(CatalogueTest, EnableIsNotSentWhenTheSecurityLevelIsNotGranted) {
    silence(0x7002);
    target().policy.attempts = 1;
    EXPECT_FALSE(enableTurbine(session(), target(), true));
    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, 0x7002);
}

TEST_F(CatalogueTest, SiteKeyResetRepeatsWithTheNextSequenceAndItsOwnKeyWord) {
    silence(0x0228);
    session().sequence.set(62);
    EXPECT_FALSE(resetSiteKey(session(), target()));
    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 3u);
    const uint8_t expected[] = {63, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].code, 0x0228);
        EXPECT_EQ(requests[i].sequenceByte, expected[i]);
        uint16_t key = static_cast<uint16_t>(expected[i] * session().constants.siteKeyFactor);
        EXPECT_EQ(requests[i].words,
                  (std::vector<uint16_t>{key, session().constants.siteKeyGuard}));
    }
    EXPECT_EQ(session().sequence.peek(), 1u);

    target().policy.attempts = 0;
    EXPECT_FALSE(resetSiteKey(session(), target()));
    EXPECT_EQ(requestsSent().size(), 3u);
}

TEST_F(CatalogueTest, SiteKeyResetSucceedsOnTheFirstAnswer) {
    ASSERT_TRUE(resetSiteKey(session(), target()));
    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sequenceByte, 11);
}

TEST_F(CatalogueTest, BootQueryUsesTheBootloaderOrTheTargetForm) {
    answer(0x8108, {0x11, 0x00, 0x22, 0x00});
    EXPECT_EQ(
        bootQuery(session(), target(), BootForm::Bootloader, session().constants.bootEntryGuard)
            .word,
        0x11);
    const ExchangeResult running = applicationRunning(session(), target());
    EXPECT_TRUE(running);
    EXPECT_EQ(bootReplyWord(running.reply, 0x8108), 0x11);
    EXPECT_EQ(bootReplyWord(running.reply, 0x8107), -1);

    answer(0x8108, {0x12, 0x00});
    EXPECT_FALSE(applicationRunning(session(), target()));

    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].service, 0xBB);
    EXPECT_EQ(requests[0].address, 0xFFFFBBu);
    EXPECT_EQ(requests[0].words, std::vector<uint16_t>{session().constants.bootEntryGuard});
    EXPECT_EQ(requests[1].service, 10);
    EXPECT_EQ(requests[1].address, 101u);
    EXPECT_EQ(requests[1].words, std::vector<uint16_t>{0});
}

TEST_F(CatalogueTest, BootQueryGivesZeroWhenUnansweredAndMinusOneForAnEmptyReply) {
    answer(0x8108, {});
    EXPECT_EQ(bootQuery(session(), target(), BootForm::Target, 0).word, -1);
    silence(0x8108);
    target().policy.attempts = 1;
    EXPECT_EQ(bootQuery(session(), target(), BootForm::Target, 0).word, 0);
}

}  // namespace
