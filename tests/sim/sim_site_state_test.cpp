#include "sim/sim_site_state.h"

#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"

namespace {

SimSite freshSite(const std::string& text = "turbines=2") {
    SimOptions options;
    std::string error;
    EXPECT_TRUE(options.parse(text, error)) << error;
    return SimSite(options, 0, 1700000000);
}

}  // namespace

// What one run leaves on the site is what the next run finds: the tables,
// the serial number, the controls, the key lock and the bootloader with its
// flash, turbine by turbine, and the site's time.
TEST(SimSiteState, ASavedSiteIsTakenUpWhole) {
    SimSite before = freshSite();
    SimInverter& second = *before.turbine(2)->inverter;
    second.setpoints.tables[3] = {4, 1, 2, 3, 4};
    second.setpoints.serialNumber = 4711;
    second.setpoints.crcs[9] = 0xBEEF;
    second.controls.stalled = true;
    second.controls.powerLimit = 1500;
    second.keyLocked = true;
    second.bootloader.state = 3;
    second.bootloader.recordedVersion = 7;
    second.bootloader.flash[5] = std::vector<uint8_t>(SimBootloader::kPageBytes, 0x5A);
    second.bootloader.buffer.assign(SimBootloader::kPageBytes, 0x33);
    const std::string path = writeTempFile("site.state", "");
    std::string error;
    ASSERT_TRUE(saveSiteState(path, before, 123456, error)) << error;

    SimSite after = freshSite();
    int64_t elapsedMs = 0;
    ASSERT_TRUE(loadSiteState(path, after, elapsedMs, error)) << error;
    EXPECT_EQ(elapsedMs, 123456);
    const SimInverter& taken = *after.turbine(2)->inverter;
    EXPECT_EQ(taken.setpoints.tables[3], second.setpoints.tables[3]);
    EXPECT_EQ(taken.setpoints.serialNumber, 4711u);
    EXPECT_EQ(taken.setpoints.crcs[9], 0xBEEF);
    EXPECT_TRUE(taken.controls.stalled);
    EXPECT_EQ(taken.controls.powerLimit, 1500);
    EXPECT_TRUE(taken.keyLocked);
    EXPECT_EQ(taken.bootloader.state, 3);
    EXPECT_EQ(taken.bootloader.recordedVersion, 7);
    EXPECT_EQ(taken.bootloader.page(5), second.bootloader.page(5));
    EXPECT_EQ(taken.bootloader.storedPageCount(), 1u);
    EXPECT_EQ(taken.bootloader.buffer, second.bootloader.buffer);
    // The untouched turbine is as it was.
    EXPECT_EQ(after.turbine(1)->inverter->setpoints.tables[3],
              before.turbine(1)->inverter->setpoints.tables[3]);
}

TEST(SimSiteState, AMissingFileIsAFreshSiteAndADamagedOneIsRefusedByLine) {
    SimSite site = freshSite();
    int64_t elapsedMs = -1;
    std::string error;
    EXPECT_TRUE(
        loadSiteState(writeTempFile("gone", "") + ".never-written", site, elapsedMs, error));
    EXPECT_EQ(elapsedMs, -1);

    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", " is empty"},
        {"something else\n", " line 1 does not read"},
        {"turbinectl-sim-state 1\nserial 5\n", " line 2 does not read"},
        {"turbinectl-sim-state 1\nturbine 1\ntable 12 1 2\n", " line 3 does not read"},
        {"turbinectl-sim-state 1\nturbine 1\ntable 1 70000\n", " line 3 does not read"},
        {"turbinectl-sim-state 1\nturbine 1\npage 3 00ff\n", " line 3 does not read"},
    };
    for (const auto& c : cases) {
        const std::string path = writeTempFile("bad.state", c.text);
        error.clear();
        EXPECT_FALSE(loadSiteState(path, site, elapsedMs, error)) << c.text;
        EXPECT_EQ(error, "state file " + path + c.reason) << c.text;
    }
    EXPECT_FALSE(loadSiteState("/dev/null", site, elapsedMs, error));
    EXPECT_EQ(error, "state file /dev/null is not a regular file of at most 64 MiB");
}

// Separate runs against one state file see one site: a restore under loss in
// one run, read back without faults by the next; a damaged file stops the run
// before anything is sent.
TEST(SimSiteState, RunsAgainstOneStateFileShareTheSite) {
    const std::string state = writeTempFile("shared.state", "");
    std::remove(state.c_str());
    const std::string restore = writeTempFile("restore.csv", "G,3,7,8,9,\n");
    RunResult r =
        runTurbinectl({"-D", "sim:loss=0.1,seed=4,state=" + state, "sp", "read", restore});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTurbinectl({"-D", "sim:state=" + state, "sp", "print", "G"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("G,20,7,8,9,", 0), 0u) << r.out;
    r = runTurbinectl({"-D", "sim", "sp", "print", "G"});
    EXPECT_EQ(r.out.rfind("G,20,2400,", 0), 0u) << r.out;

    const std::string damaged = writeTempFile("damaged.state", "not a state\n");
    r = runTurbinectl({"-D", "sim:state=" + damaged, "stat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sim: state file " + damaged + " line 1 does not read\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}
