// A command over the whole site asks node discovery only when the site is not
// known: the last discovery was recent and every turbine of it answers behind
// its module.  Anything else, and the site is discovered as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

const char kSkipped[] =
    "turbinectl: the 3 turbine modules of the last discovery answered; node discovery skipped\n";
const char kTable[] = "TURBINE-1    done\nTURBINE-2    done\nTURBINE-3    done\n";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Site {
    std::vector<std::pair<std::string, std::string>> env;
    std::string folder;  // the cache's folder

    explicit Site(const std::string& name) {
        const std::string marker = writeTempFile(name + "-marker", "");
        const std::string home = marker.substr(0, marker.rfind('/')) + "/" + name;
        env = {{"XDG_CACHE_HOME", home}};
        folder = home + "/turbinectl";
    }
    RunResult each(std::vector<std::string> options = {}) const {
        std::vector<std::string> args = {"-v", "-D", "sim:turbines=3"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"each", "stat"});
        return runTurbinectl(args, "", env);
    }
    void ageSiteBy(time_t seconds) const {
        const std::string path = folder + "/site-modules";
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        const struct timespec times[2] = {{info.st_mtime - seconds, 0},
                                          {info.st_mtime - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

TEST(KnownSite, TheSecondCommandOverTheSiteSkipsDiscoveryUntilTheSiteIsOld) {
    const Site site("known-site");
    const RunResult first = site.each();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_FALSE(has(first.err, "node discovery skipped")) << first.err;
    EXPECT_EQ(fileText(site.folder + "/site-modules"),
              "0013a200-40000101 1001 TURBINE-1\n0013a200-40000102 1002 TURBINE-2\n"
              "0013a200-40000103 1003 TURBINE-3\n");
    EXPECT_EQ(fileText(site.folder + "/radio-modules"),
              "101 0013a200-40000101 1001 TURBINE-1\n102 0013a200-40000102 1002 TURBINE-2\n"
              "103 0013a200-40000103 1003 TURBINE-3\n");

    const RunResult known = site.each();
    EXPECT_EQ(known.status, 0) << known.err;
    EXPECT_TRUE(has(known.err, kSkipped)) << known.err;
    EXPECT_TRUE(has(known.out, kTable)) << known.out;
    for (const char* turbine : {"Turb 101;", "Turb 102;", "Turb 103;"})
        EXPECT_TRUE(has(known.out, turbine)) << known.out;

    // --discover, --cache-age 0, and a site older than the age: discovery.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--discover"}, std::vector<std::string>{"--cache-age", "0"},
          std::vector<std::string>{"--cache-age", "60"}}) {
        if (options.back() == "60") site.ageSiteBy(61);
        const RunResult r = site.each(options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(has(r.err, "node discovery skipped")) << options[0] << "\n" << r.err;
        EXPECT_TRUE(has(r.out, kTable)) << r.out;
    }
    // That last discovery made the site new again.
    EXPECT_TRUE(has(site.each({"--cache-age", "60"}).err, kSkipped));
}

TEST(KnownSite, ACacheThatProvesWrongIsDiscoveredAndPutRight) {
    const Site site("wrong-cache");
    ASSERT_EQ(site.each().status, 0);
    // Turbines 101 and 102 swapped modules since.
    std::ofstream(site.folder + "/radio-modules")
        << "101 0013a200-40000102 1002 TURBINE-2\n102 0013a200-40000101 1001 TURBINE-1\n"
           "103 0013a200-40000103 1003 TURBINE-3\n";
    const RunResult r = site.each();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err,
                    "turbinectl: turbine 102 did not answer behind TURBINE-1 (radio "
                    "0013a200-40000101) as the module cache says; discovering the site\n"))
        << r.err;
    EXPECT_FALSE(has(r.err, "node discovery skipped")) << r.err;
    EXPECT_TRUE(has(r.out, kTable)) << r.out;
    EXPECT_EQ(fileText(site.folder + "/radio-modules"),
              "101 0013a200-40000101 1001 TURBINE-1\n102 0013a200-40000102 1002 TURBINE-2\n"
              "103 0013a200-40000103 1003 TURBINE-3\n");
    EXPECT_TRUE(has(site.each().err, kSkipped));
}

TEST(KnownSite, AModuleWhoseTurbineIsSilentKeepsTheSiteUnknown) {
    const Site site("silent-turbine");
    // Every inverter silent: the modules are heard, no turbine behind them.
    const RunResult first = runTurbinectl(
        {"-v", "-r1", "-d100", "-D", "sim:turbines=3,silent=1", "each", "stat"}, "", site.env);
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(fileText(site.folder + "/site-modules"),
              "0013a200-40000101 1001 TURBINE-1\n0013a200-40000102 1002 TURBINE-2\n"
              "0013a200-40000103 1003 TURBINE-3\n");
    EXPECT_EQ(fileText(site.folder + "/radio-modules"), "");
    const RunResult again = site.each();
    EXPECT_FALSE(has(again.err, "node discovery skipped")) << again.err;
    EXPECT_TRUE(has(again.out, kTable)) << again.out;
    EXPECT_TRUE(has(site.each().err, kSkipped));
}

TEST(KnownSite, ACacheAgeThatIsNoNumberIsRefused) {
    for (const char* age : {"-1", "ten", "604801"}) {
        const RunResult r = runTurbinectl({"--cache-age", age, "-D", "sim", "stat"});
        EXPECT_EQ(r.status, 1) << age;
        EXPECT_TRUE(has(
            r.err, std::string("--cache-age needs seconds from 0 to 604800, not '") + age + "'"))
            << r.err;
    }
}

}  // namespace
