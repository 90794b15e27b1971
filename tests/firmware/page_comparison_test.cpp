// The page comparison in process against the simulated site on virtual time,
// whose flash holds an image the built program wrote there: which pages it
// finds and how many CRC requests it asks for them.
#include "firmware/page_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coff_writer.h"
#include "firmware/boot_requests.h"
#include "link/connection.h"
#include "support/hex_bytes.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"
#include "support/test_session.h"

namespace {

constexpr uint32_t kPages = 128;
constexpr uint32_t kPageBytes = 512;

std::vector<uint32_t> pagesFrom(uint32_t first, uint32_t count) {
    std::vector<uint32_t> pages;
    for (uint32_t n = first; n < first + count; ++n) pages.push_back(n);
    return pages;
}

}  // namespace

// Once the flash has matched the image on a range, the right half of a
// differing range is derived rather than asked for; before that (a first
// page that differs, every page) it is asked for as ever.  The counts of
// asking for every right half, for comparison: 15, 11, 8, 23, 12, 10, 63, 1.
TEST(PageComparison, FindsTheDifferingPagesAskingOnlyForTheCrcsItCannotDerive) {
    const std::vector<uint8_t> flash = sectionData(kPages * kPageBytes / 2, 0x5100);
    StatefulSimSite site({"virtual-time=1"});
    ASSERT_TRUE(site.ok());
    const std::string image = writeCoffFile("flash.out", coffFile({CoffSection(0x1000, flash)}));
    const RunResult written =
        runTurbinectl({"-D", site.devicePath(), "boot", "update", image, "--version", "7"});
    ASSERT_EQ(written.status, 0) << written.err;

    TestRun run;
    ASSERT_TRUE(connectDevice(run.session.link, site.devicePath().c_str(), 0));
    ASSERT_TRUE(bootEnter(run.session, run.target()));

    const struct {
        const char* name;
        std::vector<uint32_t> changed;
        std::vector<uint32_t> found;
        uint32_t requests;
    } cases[] = {
        {"the first page", {0}, {0}, 9},
        {"a page in the middle", {77}, {77}, 8},
        {"the last page", {127}, {127}, 8},
        {"a page in either half", {10, 100}, {10, 100}, 16},
        {"neighbours in one half of four", {76, 77}, {76, 77}, 8},
        // Both halves of 76-79 differ: a range that short is written whole.
        {"neighbours across two halves of four", {77, 78}, pagesFrom(76, 4), 7},
        {"every page", pagesFrom(0, kPages), pagesFrom(0, kPages), 63},
        {"none", {}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = flash;
        for (uint32_t page : c.changed) bytes[page * kPageBytes + 10] ^= 0x5A;
        const PageComparison comparison =
            compareFlashWithImage(run.session, run.target(), viewOf(bytes), 0);
        ASSERT_TRUE(comparison.compared) << exchangeFailureReason(comparison.failure);
        EXPECT_EQ(comparison.differing, c.found);
        EXPECT_EQ(comparison.requests, c.requests);
    }
}
