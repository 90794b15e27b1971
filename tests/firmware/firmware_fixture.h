#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/firmware_constants.h"
#include "firmware/boot_command.h"
#include "protocol/inverter_request.h"
#include "support/scripted_inverter_site.h"
#include "support/test_session.h"

// Guard values chosen by the tests (not the placeholders of the build), so a
// literal in the code would show.
inline FirmwareConstants testFirmwareConstants() {
    FirmwareConstants c = defaultFirmwareConstants();
    c.bootEntryGuard = 0x1E57;
    c.bootEntryConfirm = 0x0C0F;
    c.bootExitConfirm = 0x0E0F;
    c.haltResetGuard[0] = 0x1111;
    c.haltResetGuard[1] = 0x2222;
    return c;
}

// A run of its own with turbine 101 as the target, the test firmware
// constants, an empty sub-command word, and short time-outs so that
// unanswered requests fail fast.  start() puts a fake inverter on the other
// end of a real pseudo-terminal, connected to the run's link.
class FirmwareTest : public ::testing::Test {
  protected:
    void SetUp() override { run.session.constants = testFirmwareConstants(); }
    void TearDown() override { site.reset(); }
    void start(ScriptedInverterSite::Answer answer) {
        site.reset();  // its destructor drops the current link
        site = std::make_unique<ScriptedInverterSite>(run.session.link, std::move(answer));
        ASSERT_TRUE(site->connected());
    }
    std::vector<SeenRequest> requests() { return site->requests(); }

    // Declared before the site, which holds its link: it outlives the site.
    TestRun run{101, 300, 2};
    std::unique_ptr<ScriptedInverterSite> site;
};

// Runs `call` and returns what it printed on standard output.
template <typename Call>
std::string printedBy(Call call) {
    testing::internal::CaptureStdout();
    call();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
