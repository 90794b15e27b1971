// The turbine a command names is the turbine it reaches, or the command fails
// before anything is sent: never the inverter behind the module of an
// earlier target, never another turbine's flash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc16.h"
#include "firmware/coff_writer.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

constexpr uint32_t kPageBytes = 512;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::pair<std::string, std::string>> cacheIn(const std::string& folder) {
    const std::string marker = writeTempFile(folder + "-marker", "");
    return {{"XDG_CACHE_HOME", marker.substr(0, marker.rfind('/')) + "/" + folder}};
}

TEST(TurbineTarget, ATurbineNotOnTheSiteFailsNamingTheSitesTurbines) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-D", "sim:turbines=3", "-t5", "stat"},
          std::vector<std::string>{"-D", "sim:turbines=3", "-t5", "inv", "ver"},
          std::vector<std::string>{"-D", "sim:turbines=3", "-t5", "boot", "stat"}}) {
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_FALSE(has(r.out, "101")) << r.out;
        EXPECT_TRUE(has(r.err,
                        "turbinectl: turbine 5 is not on this site (discovery found 101, "
                        "102, 103; choose a module with -z)\n"))
            << r.err;
    }
    // Named again in the same run, a turbine that is there is reached.
    const RunResult later =
        runTurbinectl({"-D", "sim:turbines=3"}, "set turb 5\nstat\nset turb 102\nstat\n");
    EXPECT_TRUE(has(later.out, "STAT: Turb 102;")) << later.out;
    EXPECT_FALSE(has(later.out, "Turb 101")) << later.out;
    EXPECT_EQ(later.status, 2);
}

// An image of `pages` pages whose words count up from `seed`.
struct Image {
    std::string path;
    std::vector<uint8_t> bytes;
};

Image makeImage(const std::string& name, uint32_t pages, uint16_t seed) {
    std::vector<uint8_t> data = sectionData(pages * kPageBytes / 2, seed);
    return {writeCoffFile(name, coffFile({CoffSection(0x1000, data)})), data};
}

std::string crcText(const std::vector<uint8_t>& bytes) {
    Crc16 crc;
    crc.update(ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    char line[64];
    std::snprintf(line, sizeof line, " + crc ( %04x ) : %d\n", crc.value(), crc.value());
    return line;
}

// The bootloader's CRC over the first pages of a turbine already in it.
template <typename Site>
std::string flashCrc(const Site& sim, const char* turbine, uint32_t pages,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    const RunResult r = runTurbinectl(
        {"-D", sim.devicePath(), turbine, "boot", "crc", std::to_string(pages)}, "", env);
    const size_t at = r.out.find(" + crc");
    if (at == std::string::npos) return r.out + r.err;
    return r.out.substr(at, r.out.find('\n', at) + 1 - at);
}

TEST(TurbineTarget, TurbinesInTheirBootloadersAreReachedThroughTheirOwnModules) {
    StatefulSimSite sim({"turbines=3"});
    const auto env = cacheIn("bootloaders");
    for (const char* turbine : {"-t101", "-t102"}) {
        const RunResult enter =
            runTurbinectl({"-D", sim.devicePath(), turbine, "boot", "enter"}, "", env);
        ASSERT_EQ(enter.status, 0) << turbine << enter.err;
    }
    // 102 runs its bootloader: its status cannot be read, and 101's is not
    // shown in its place.
    const RunResult stat = runTurbinectl({"-r1", "-D", sim.devicePath(), "-t102", "stat"}, "", env);
    EXPECT_EQ(stat.status, 2);
    EXPECT_FALSE(has(stat.out, "STAT:")) << stat.out;
    EXPECT_TRUE(has(stat.err, "radio 0013a200-40000102")) << stat.err;

    const Image image = makeImage("target.out", 4, 0x3100);
    const std::string before = flashCrc(sim, "-t101", 4, env);
    ASSERT_TRUE(has(before, " + crc (")) << before;
    ASSERT_NE(before, crcText(image.bytes));
    const RunResult update = runTurbinectl(
        {"-D", sim.devicePath(), "-t102", "boot", "update", image.path, "--version", "7"}, "", env);
    ASSERT_EQ(update.status, 0) << update.err;
    EXPECT_TRUE(has(update.out, "+ updated: 4 pages written")) << update.out;
    // Only turbine 102's flash holds the image; 101, still in its bootloader,
    // is untouched.
    EXPECT_EQ(flashCrc(sim, "-t101", 4, env), before);
    const RunResult back = runTurbinectl({"-D", sim.devicePath(), "-t102", "stat"}, "", env);
    EXPECT_TRUE(has(back.out, "STAT: Turb 102;")) << back.out << back.err;
}

TEST(TurbineTarget, EachAndWatchRunForEveryModuleAndNeverAskTheRunsTurbineElsewhere) {
    // Each module's own inverter answers, not turbine 102 asked behind all three.
    const RunResult each =
        runTurbinectl({"-r1", "-d200", "-D", "sim:turbines=3", "-t102", "each", "inv", "ver"});
    EXPECT_EQ(each.status, 0) << each.err;
    EXPECT_TRUE(has(each.out, "TURBINE-1    done\nTURBINE-2    done\nTURBINE-3    done\n"))
        << each.out;
}

TEST(TurbineTarget, AModuleTheCacheKnowsAndDiscoveryMissedIsAFailedRow) {
    const auto env = cacheIn("missed");
    // The site had a fourth turbine module when the cache was written.
    const std::string cache = env[0].second + "/turbinectl";
    ::mkdir(env[0].second.c_str(), 0700);
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    std::FILE* file = std::fopen((cache + "/radio-modules").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("104 0013a200-40000104 1004 TURBINE-4\n", file);
    std::fclose(file);
    const RunResult each =
        runTurbinectl({"-r1", "-d100", "-D", "sim:turbines=3", "each", "stat"}, "", env);
    EXPECT_EQ(each.status, 2);
    EXPECT_TRUE(has(each.out, "== each stat: 4 turbines\n")) << each.out;
    EXPECT_TRUE(has(each.out, "TURBINE-4    failed\n")) << each.out;
    EXPECT_TRUE(has(each.err, "radio 0013a200-40000104")) << each.err;
    const RunResult watch = runTurbinectl(
        {"-r1", "-d100", "-D", "sim:turbines=3", "watch", "all", "--count", "1"}, "", env);
    EXPECT_EQ(watch.status, 2);
    EXPECT_TRUE(has(watch.out, "       3      103")) << watch.out;
    EXPECT_TRUE(has(watch.out, "       4 no answer")) << watch.out;
}

}  // namespace
