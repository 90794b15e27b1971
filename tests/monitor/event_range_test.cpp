// "inv event i j" against a scripted inverter: a range asks for exactly the
// events named, goes on past an event that gets no answer, and stops only
// after several unanswered in a row, naming the events it leaves unread.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "monitor/inverter_control_handler.h"
#include "support/scripted_inverter_site.h"
#include "support/test_session.h"

namespace {

constexpr uint16_t kReadEvent = 0x3300;

// Event n: time 1000 + n, fraction 0, code 16, data 1 2 3, tag n; the events
// in `silent` get no answer.
FakeReply answer(const std::set<uint16_t>& silent, const SeenRequest& r) {
    const uint16_t n = r.word(0);
    if (r.code == kReadEvent && silent.count(n) == 0) {
        return FakeReply::words({n, static_cast<uint16_t>(1000 + n), 0, 0, 16, 1, 2, 3, n});
    }
    return FakeReply::none();
}

std::string eventLine(int n) {
    return "+OK," + std::to_string(n) + ",t " + std::to_string(1000 + n) +
           ".0, ev 16 : ( 0001 0002 0003), " + std::to_string(n) + "\n";
}

std::string unanswered(int n) {
    return "-FAIL: error retrieving event\nturbinectl: event " + std::to_string(n) +
           " not read: no answer from the inverter at radio 00000000-00000000 to request 0x3300 "
           "after 1 attempt\n";
}

TEST(EventRangeTest, ARangeAsksForEachEventAndGoesOnPastUnansweredOnes) {
    const struct {
        const char* range;
        std::set<uint16_t> silent;
        std::string out;
        std::string err;
        std::vector<uint16_t> asked;  // the events requested, in order; nothing else is sent
        CommandOutcome outcome;
    } cases[] = {
        {"event 3 5",
         {},
         eventLine(3) + eventLine(4) + eventLine(5),
         "",
         {3, 4, 5},
         CommandOutcome::Done},
        {"event 7", {}, eventLine(7), "", {7}, CommandOutcome::Done},
        {"event 2 5",
         {3},
         eventLine(2) + eventLine(4) + eventLine(5),
         unanswered(3),
         {2, 3, 4, 5},
         CommandOutcome::Failed},
        {"event 1 4",
         {1, 3},
         eventLine(2) + eventLine(4),
         unanswered(1) + unanswered(3),
         {1, 2, 3, 4},
         CommandOutcome::Failed},
        {"event 1 9",
         {3, 4, 5},
         eventLine(1) + eventLine(2),
         unanswered(3) + unanswered(4) + unanswered(5) +
             "turbinectl: events 3 to 5 of turbine 0 got no answer in a row; events 6 to 9 are "
             "not read\n",
         {1, 2, 3, 4, 5},
         CommandOutcome::Failed},
        // The range ends with the third unanswered event: nothing is left unread.
        {"event 1 5",
         {3, 4, 5},
         eventLine(1) + eventLine(2),
         unanswered(3) + unanswered(4) + unanswered(5),
         {1, 2, 3, 4, 5},
         CommandOutcome::Failed},
        {"event 1 70000",
         {},
         "",
         "turbinectl: inv event 1,70000 refused: event 70000 lies beyond the 16-bit event index "
         "(at most 65535); nothing sent\n",
         {},
         CommandOutcome::NotUnderstood},
    };
    for (const auto& c : cases) {
        const std::set<uint16_t> silent = c.silent;
        TestRun run(0, 150, 1);
        ScriptedInverterSite site(run.session.link,
                                  [silent](const SeenRequest& r) { return answer(silent, r); });
        ASSERT_TRUE(site.connected());
        LineArgs args;
        args.set(c.range);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::optional<CommandOutcome> outcome =
            inverterControlHandler.execute("inv", args, run.context);
        std::fflush(stdout);
        std::fflush(stderr);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcome, c.outcome) << c.range;
        EXPECT_EQ(out, c.out) << c.range;
        EXPECT_EQ(err, c.err) << c.range;
        std::vector<uint16_t> asked;
        for (const SeenRequest& r : site.requests()) {
            EXPECT_EQ(r.code, kReadEvent) << c.range;
            asked.push_back(r.word(0));
        }
        EXPECT_EQ(asked, c.asked) << c.range;
    }
}

}  // namespace
