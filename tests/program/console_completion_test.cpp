#include "cli/console_completion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

const ConsoleVocabulary kVocabulary{{"Owner", "Installer", "Tech", "Grid", "Calibration", "Factory",
                                     "Power", "TSR", "XDC", "amax"}};

struct Case {
    std::string typed;
    std::string insert;
    std::vector<std::string> choices;
};

void expectCompletion(const Case& c) {
    const ConsoleCompletion got = completeConsoleLine(c.typed, kVocabulary);
    EXPECT_EQ(got.insert, c.insert) << "after '" << c.typed << "'";
    EXPECT_EQ(got.choices, c.choices) << "after '" << c.typed << "'";
}

}  // namespace

TEST(ConsoleCompletion, WordsComeFromTheCommandReference) {
    const Case cases[] = {
        {"wat", "ch ", {}},    // command word
        {"  wat", "ch ", {}},  // leading blanks
        {"sp sh", "ow ", {}},  // sub-word
        {"boot up", "date ", {}},
        {"sp show G", "rid ", {}},  // table name where the reference says <T>
        {"sp setv X", "DC ", {}},
        {"sp show ",
         "",
         {"Owner", "Installer", "Tech", "Grid", "Calibration", "Factory", "Power", "TSR", "XDC",
          "amax", "all", "bas"}},
        {"sp re", "", {"read", "rede"}},       // several share only what is typed
        {"set verbose ", "", {"all", "off"}},  // "level" is a value, not a word
        {"link ", "all ", {}},                 // a bracketed word that is an alternative elsewhere
        {"key ", "reset ", {}},                // a bare word
        {"ena ", "", {"+", "1"}},
        {"inv dlog ", "", {}},  // [n] is a value: nothing to offer
        {"boot update f.out --dr", "", {"--dry-run", "--drain"}},  // options
        {"watch --cou", "nt ", {}},
        {"boot update f.out --dry", "-run ", {}},
        {"each sp sh", "ow ", {}},  // each takes a command line
        {"help wat", "ch ", {}},    // help takes command words
        {"help bo", "ot ", {}},
        {"xyzzy ", "", {}},    // no such command
        {"inv ver ", "", {}},  // nothing follows
    };
    for (const Case& c : cases) expectCompletion(c);
}

TEST(ConsoleCompletion, FileNamesWhereTheReferenceNamesAFile) {
    const std::string script = writeTempFile("script.txt", "stat\n");
    const std::string folder = script.substr(0, script.rfind('/') + 1);
    writeTempFile("sample.csv", "a\n");
    ASSERT_EQ(mkdir((folder + "images").c_str(), 0700), 0);
    const Case cases[] = {
        {"file " + folder + "scr", "ipt.txt ", {}},
        {"sp read " + folder + "sc", "ript.txt ", {}},
        {"boot coff " + folder + "im", "ages/", {}},  // a folder: no blank, go on typing
        {"file " + folder + "s", "", {folder + "sample.csv", folder + "script.txt"}},
        {"watch --csv " + folder + "sa", "mple.csv ", {}},  // the value of an option
        {"plot x.csv -o " + folder + "im", "ages/", {}},
        {"sp show " + folder + "scr", "", {}},  // a table, not a file
    };
    for (const Case& c : cases) expectCompletion(c);
}
