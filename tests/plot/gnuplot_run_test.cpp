#include "plot/gnuplot_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// gnuplot echoes the failing script line and puts a caret under it before the
// reason; warnings may come first.
TEST(GnuplotScript, FindsTheReasonInGnuplotsStandardError) {
    const struct {
        const char* error;
        const char* reason;
    } cases[] = {
        {"\ngnuplot> set foo\n             ^\n         line 0: unrecognized option - see 'help "
         "set'.\n\n",
         "unrecognized option - see 'help set'."},
        {"Warning: empty y range [3:3], adjusting to [2.97:3.03]\n\"-\" line 9: all points y "
         "value undefined!\n",
         "\"-\" line 9: all points y value undefined!"},
        {"warning: only a warning\n", "warning: only a warning"},
        {"Could not find/open font when opening font \"sans\"\n",
         "Could not find/open font when opening font \"sans\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(gnuplotFailureReason(c.error), c.reason) << c.error;
}

// The real gnuplot: the image comes on the descriptor given, a script it
// refuses is Failed with its reason, and a script larger than any pipe holds
// goes through while gnuplot writes warnings (neither side blocks).
TEST(GnuplotRun, DrawsIntoTheDescriptorOrSaysWhyNot) {
    FILE* image = std::tmpfile();
    ASSERT_NE(image, nullptr);
    std::string script = "set terminal svg size 300,200\n";
    for (int i = 0; i < 3000; ++i) script += "print 'padding the script past a pipe buffer'\n";
    script += "plot x\n";
    GnuplotRun run = runGnuplot(script, fileno(image));
    EXPECT_EQ(run.outcome, GnuplotRun::Outcome::Drawn) << run.reason;
    std::fseek(image, 0, SEEK_END);
    EXPECT_GT(std::ftell(image), 0);
    std::fclose(image);

    image = std::tmpfile();
    ASSERT_NE(image, nullptr);
    run = runGnuplot("set terminal svg\nset foo\nplot x\n", fileno(image));
    EXPECT_EQ(run.outcome, GnuplotRun::Outcome::Failed);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.reason, "unrecognized option - see 'help set'.");
    std::fclose(image);
}

}  // namespace
