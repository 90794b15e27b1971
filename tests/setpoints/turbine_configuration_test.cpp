#include "setpoints/turbine_configuration.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "setpoint_test_support.h"
#include "support/program_runner.h"

namespace {

constexpr uint16_t kBootQuery = 0x8108;
constexpr uint16_t kSiteKeyReset = 0x0228;
constexpr uint16_t kPing = 0x0500;
constexpr uint16_t kSecurityLevel = 0x7002;

// A new turbine: application state, optionally locked by its site key until a
// key reset reaches its own address.
class TurbineConfigurationTest : public SetpointTest {
  protected:
    void SetUp() override {
        SetpointTest::SetUp();
        run.target().policy.timeoutMs = 20;
        for (auto& table : model.tables) table.assign(8, 1);
    }

    FakeReply answer(const SeenRequest& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs));
        switch (r.code) {
            case kBootQuery:
                return FakeReply::words({applicationState});
            case kSiteKeyReset:
                if (!keyResetAccepted || r.address != ScriptedInverterSite::kOwnAddress) {
                    return FakeReply::none();
                }
                locked = false;
                return {true, {}};
            case kPing:
                return {!locked, {}};
            case kSecurityLevel: {
                FakeReply reply = FakeReply::words({r.word(0), 0x1234, 0x5678});
                reply.send = !locked;
                return reply;
            }
            default:
                if (locked || std::count(silentCodes.begin(), silentCodes.end(), r.code)) {
                    return {false, {}};
                }
                return model.answer(r);
        }
    }

    std::vector<uint16_t> codes() {
        std::vector<uint16_t> out;
        for (const SeenRequest& r : inverter.requests()) out.push_back(r.code);
        return out;
    }

    uint16_t applicationState = 17;
    int answerDelayMs = 0;
    bool locked = false;
    bool keyResetAccepted = true;
    std::vector<uint16_t> silentCodes;
    TableInverter model;
    ScriptedInverterSite inverter{run.session.link,
                                  [this](const SeenRequest& r) { return answer(r); }};
};

}  // namespace

TEST_F(TurbineConfigurationTest, ConfiguresFromAFileAndRecords) {
    ASSERT_TRUE(inverter.connected());
    const std::string path = writeTempFile("turbine.csv", "; new turbine\nG,2,2500,-1\n");
    EXPECT_EQ(sp(("config " + path + " 42").c_str()),
              "G: ..\n+ turbine configured to id 42, " + path + "\n");
    EXPECT_EQ(sentBy(inverter.requests()),
              (std::vector<Sent>{{kBootQuery, {0}},
                                 {kPing, {}},
                                 {kSecurityLevel, {7}},
                                 {0x5822, {run.session.constants.spDefaultGuard}},
                                 {0x0221, {42, 0}},
                                 {0x5812, {3, 0, 2500}},
                                 {0x5812, {3, 1, 65535}},
                                 {0x5824, {3}},  // read back before anything is recorded
                                 {0x0221, {42, 0}},
                                 {0x5823, {}},
                                 {0x5820, {run.session.constants.spRecordGuard, 1}}}));
    EXPECT_EQ(run.target().policy.attempts, 1u);
    EXPECT_EQ(run.target().turbine, 0u);
    EXPECT_EQ(run.session.security.level, 7);
}

TEST_F(TurbineConfigurationTest, WithoutAnIdTheTurbineBecomes10) {
    ASSERT_TRUE(inverter.connected());
    const std::string path = writeTempFile("one.csv", "O,1,5\n");
    EXPECT_EQ(sp(("config " + path).c_str()),
              "O: .\n+ turbine configured to id 10, " + path + "\n");
    const auto sent = sentBy(inverter.requests());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Sent{0x0221, {10, 0}}), 2);
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.code == 0x5812; }), 1);
    EXPECT_EQ(sent.back(), (Sent{0x5820, {run.session.constants.spRecordGuard, 1}}));
}

TEST_F(TurbineConfigurationTest, ALockedTurbineIsReachedThroughASiteKeyReset) {
    ASSERT_TRUE(inverter.connected());
    locked = true;
    EXPECT_TRUE(prepareTurbineForConfiguration(run.session, run.target()));
    const auto seen = inverter.requests();
    // 24 unanswered pings, the key reset and the repeated ping at the
    // inverter's own address, then level 7 to address 0 again
    const std::vector<uint16_t> expected = [] {
        std::vector<uint16_t> v = {kBootQuery};
        v.insert(v.end(), 24, kPing);
        v.insert(v.end(), {kSiteKeyReset, kPing, kSecurityLevel});
        return v;
    }();
    EXPECT_EQ(codes(), expected);
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_EQ(seen[25].address, ScriptedInverterSite::kOwnAddress);
    EXPECT_EQ(seen[26].address, ScriptedInverterSite::kOwnAddress);
    EXPECT_EQ(seen[27].address, 0u);
}

TEST_F(TurbineConfigurationTest, AnAnswerLaterThanTheTimeOutStillCountsForItsAttempt) {
    ASSERT_TRUE(inverter.connected());
    // As the site's thread may be on a loaded machine: every answer comes
    // five time-outs late, and still no request goes out twice.
    answerDelayMs = 100;
    EXPECT_TRUE(prepareTurbineForConfiguration(run.session, run.target()));
    EXPECT_EQ(codes(), (std::vector<uint16_t>{kBootQuery, kPing, kSecurityLevel}));
}

// The configuration passes its own attempt count and addresses with each
// request: the command's target is left as it was, whatever step fails.
TEST_F(TurbineConfigurationTest, FailedPreparationLeavesTheSettingsAsTheyWere) {
    ASSERT_TRUE(inverter.connected());
    // the bootloader runs instead of the application: nothing more is sent
    applicationState = 0xBB;
    EXPECT_FALSE(prepareTurbineForConfiguration(run.session, run.target()));
    EXPECT_EQ(codes(), std::vector<uint16_t>{kBootQuery});

    // a lock that the key reset does not lift: 24 attempts each, then give up
    inverter.clearRequests();
    applicationState = 17;
    locked = true;
    keyResetAccepted = false;
    run.target().policy.attempts = 3;
    const std::string path = writeTempFile("one.csv", "O,1,5\n");
    EXPECT_EQ(sp(("config " + path).c_str()), "");
    const auto sent = codes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kPing), 24);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kSiteKeyReset), 24);
    EXPECT_EQ(sent.back(), kSiteKeyReset);
    EXPECT_EQ(run.target().policy.attempts, 3u);
    EXPECT_EQ(run.target().turbine, 0u);
    EXPECT_EQ(run.target().policy.timeoutMs, 20u);
}

TEST_F(TurbineConfigurationTest, NothingIsRecordedAfterAFailedStep) {
    ASSERT_TRUE(inverter.connected());
    // an element write of the file is refused
    model.failWrites = {2};
    const std::string path = writeTempFile("partial.csv", "G,3,1,2,3\n");
    EXPECT_EQ(sp(("config " + path + " 7").c_str()), "G: .\n");
    auto sent = codes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x5820), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x5823), 0);

    // the inverter does not answer the defaults request: the id stays unchanged
    inverter.clearRequests();
    silentCodes = {0x5822};
    EXPECT_EQ(sp(("config " + path + " 7").c_str()), "");
    sent = codes();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), 0x5822);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x0221), 0);
}
