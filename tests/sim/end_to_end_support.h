#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/program_runner.h"

// One turbinectl-sim for all tests of a suite; each test runs the real
// turbinectl against it over the pseudo-terminal.
class EndToEnd : public testing::Test {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<SimServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server && server->ok()) << "turbinectl-sim did not start"; }

    // turbinectl -D <pty> <args...>
    static RunResult run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"-D", server->devicePath()});
        return runTurbinectl(args, input);
    }

    static inline std::unique_ptr<SimServer> server;
};

inline bool fullMatch(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// The summary status line of turbine 101; the values move with the wind.
constexpr const char* kSummaryLine =
    R"(STAT: Turb 101; +\d+ WHr :: \d+ rpm - \d+\.\d\d tsr, \d{3,} W \(\d+ Wr\), Line 1[12]\d\.\d/1[12]\d\.\d, Temp \d+\.\d C\n)";
