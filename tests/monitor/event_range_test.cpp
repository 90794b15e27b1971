// "inv event i j" against a scripted inverter: which requests a range sends,
// where it stops, and what it says about the events it leaves unread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_args.h"
#include "core/settings.h"
#include "monitor/inverter_control_handler.h"
#include "support/scripted_inverter_site.h"

namespace {

constexpr uint16_t kReadEvent = 0x3300;
constexpr uint16_t kReadEvents = 0x3400;

struct Inverter {
    uint16_t held;          // the event count in the event list header
    bool tellsCount;        // whether the event list request is answered
    uint16_t lastAnswered;  // single events above this one get no answer
};

// Event n: time 1000 + n, fraction 0, code 16, data 1 2 3, tag n.
FakeReply answer(const Inverter& inverter, const SeenRequest& r) {
    if (r.code == kReadEvents) {
        return inverter.tellsCount ? FakeReply::words({0, inverter.held, 0, 0, 0, 0})
                                   : FakeReply::none();
    }
    const uint16_t n = r.word(0);
    if (r.code == kReadEvent && n <= inverter.lastAnswered) {
        return FakeReply::words({n, static_cast<uint16_t>(1000 + n), 0, 0, 16, 1, 2, 3, n});
    }
    return FakeReply::none();
}

std::string eventLine(int n) {
    return "+OK," + std::to_string(n) + ",t " + std::to_string(1000 + n) +
           ".0, ev 16 : ( 0001 0002 0003), " + std::to_string(n) + "\n";
}

struct Sent {
    uint16_t code;
    std::vector<uint16_t> words;
    bool operator==(const Sent& other) const { return code == other.code && words == other.words; }
};

void PrintTo(const Sent& s, std::ostream* os) {
    *os << std::hex << "0x" << s.code << std::dec << " {";
    for (uint16_t w : s.words) *os << " " << w;
    *os << " }";
}

class EventRangeTest : public testing::Test {
  protected:
    void SetUp() override {
        resetSettings();
        timeout = 150;
        retries = 1;
    }
    void TearDown() override { resetSettings(); }
};

TEST_F(EventRangeTest, ARangeEndsAtTheEventsHeldAndAtTheFirstUnansweredEvent) {
    const Sent count{kReadEvents, {0, 0}};
    auto event = [](uint16_t n) { return Sent{kReadEvent, {n}}; };
    const struct {
        const char* range;
        Inverter inverter;
        std::string out;
        std::string err;
        std::vector<Sent> sent;
    } cases[] = {
        {"event 3 5",
         {12, true, 0xFFFF},
         eventLine(3) + eventLine(4) + eventLine(5),
         "",
         {count, event(3), event(4), event(5)}},
        {"event 4 9",
         {5, true, 0xFFFF},
         eventLine(4) + eventLine(5),
         "turbinectl: turbine 0 holds 5 events; events 6 to 9 are not read\n",
         {count, event(4), event(5)}},
        {"event 7 9",
         {5, true, 0xFFFF},
         "",
         "turbinectl: turbine 0 holds 5 events; events 7 to 9 are not read\n",
         {count}},
        // A single event is one request, whatever the count.
        {"event 7", {5, true, 0xFFFF}, eventLine(7), "", {event(7)}},
        {"event 2 5",
         {5, false, 0xFFFF},
         "",
         "-FAIL: error retrieving event\nturbinectl: no answer from the inverter at radio "
         "00000000-00000000 to request 0x3400 after 1 attempt\nturbinectl: turbine 0 did not "
         "say how many events it holds; events 2 to 5 are not read\n",
         {count}},
        {"event 1 2147483647",
         {100, true, 2},
         eventLine(1) + eventLine(2),
         "turbinectl: turbine 0 holds 100 events; events 101 to 2147483647 are not read\n"
         "-FAIL: error retrieving event\nturbinectl: no answer from the inverter at radio "
         "00000000-00000000 to request 0x3300 after 1 attempt\nturbinectl: event 3 of turbine 0 "
         "got no answer; events 4 to 100 are not read\n",
         {count, event(1), event(2), event(3)}},
    };
    for (const auto& c : cases) {
        const Inverter inverter = c.inverter;
        ScriptedInverterSite site([inverter](const SeenRequest& r) { return answer(inverter, r); });
        ASSERT_TRUE(site.connected());
        LineArgs args;
        args.set(c.range);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool taken = inverterControlHandler.execute("inv", args).has_value();
        std::fflush(stdout);
        std::fflush(stderr);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(taken);
        EXPECT_EQ(out, c.out) << c.range;
        EXPECT_EQ(err, c.err) << c.range;
        std::vector<Sent> sent;
        for (const SeenRequest& r : site.requests()) sent.push_back({r.code, r.words()});
        EXPECT_EQ(sent, c.sent) << c.range;
    }
}

}  // namespace
