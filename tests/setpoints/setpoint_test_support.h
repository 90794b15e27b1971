#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "core/firmware_constants.h"
#include "protocol/inverter_request.h"
#include "setpoints/setpoint_command.h"
#include "support/test_session.h"
#include "table_inverter.h"

// A run of its own, no security level, the placeholder firmware constants,
// empty "sp" word buffers, and short answer time-outs with a single attempt
// so that unanswered requests fail fast.
class SetpointTest : public ::testing::Test {
  protected:
    // Runs one "sp" line (the words after "sp") and returns what it printed.
    std::string sp(const char* line) {
        LineArgs args;
        args.set(line);
        testing::internal::CaptureStdout();
        const bool taken = setpointCommand.execute("sp", args, run.context).has_value();
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(taken);
        return out;
    }

    // Declared before the sites of the fixtures derived from this one, which
    // connect its link: it outlives them.
    TestRun run{0, 150, 1};
};

// A request as the tests spell it: code and argument words.
struct Sent {
    uint16_t code;
    std::vector<uint16_t> words;
    bool operator==(const Sent& other) const { return code == other.code && words == other.words; }
};

inline std::vector<Sent> sentBy(const std::vector<SeenRequest>& seen) {
    std::vector<Sent> out;
    for (const SeenRequest& r : seen) out.push_back({r.code, r.words()});
    return out;
}

inline void PrintTo(const Sent& s, std::ostream* os) {
    *os << std::hex << "0x" << s.code << " {";
    for (uint16_t w : s.words) *os << " 0x" << w;
    *os << " }" << std::dec;
}
