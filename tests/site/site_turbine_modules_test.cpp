#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "site/turbine_modules.h"
#include "support/program_runner.h"

namespace {

SiteNode node(const char* name, uint8_t last) {
    SiteNode n;
    n.name = name;
    n.radio.ieee[7] = last;
    return n;
}

}  // namespace

// The commands over the whole site (each, link all, watch all) take their
// turbines from here: only TURBINE-k modules, ordered by k whatever order
// discovery heard them in, and two modules that both call themselves
// TURBINE-1 both kept, in the order they were heard.
TEST(SiteTurbineModules, TurbineModulesByTheirNumberInTheOrderHeard) {
    // An empty module cache of this test's own.
    const std::string cache = writeTempFile("empty-cache", "") + ".d";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::vector<SiteNode> heard = {
        node("TURBINE-12", 1),  node("ANEMOMETER", 2), node("TURBINE-2", 3),
        node("WORKSTATION", 4), node("TURBINE-2", 5),  node("TURBINE-x", 6),
    };
    const std::vector<SiteTurbineModule> modules = siteTurbineModules(heard);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].number, 2u);
    EXPECT_EQ(modules[0].radio.ieee[7], 3);
    EXPECT_EQ(modules[1].number, 2u);
    EXPECT_EQ(modules[1].radio.ieee[7], 5);
    EXPECT_EQ(modules[2].name, "TURBINE-12");
    EXPECT_EQ(modules[2].number, 12u);
}
