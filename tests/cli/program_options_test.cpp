#include "cli/program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The -z values in the order they were read, each with the verbosity of that
// moment.
std::vector<std::string> targets;
bool recordTarget(const char* text, uint32_t verbosity) {
    targets.push_back(std::string(text) + "@" + std::to_string(verbosity));
    return std::string(text) != "not-an-address";
}

class ProgramOptionsTest : public testing::Test {
  protected:
    void SetUp() override { targets.clear(); }

    ProgramOptions read(std::vector<std::string> args) {
        storage = std::move(args);
        storage.insert(storage.begin(), "turbinectl");
        pointers.clear();
        for (std::string& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return readProgramOptions(static_cast<int>(storage.size()), pointers.data(), recordTarget);
    }

    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

TEST_F(ProgramOptionsTest, WithoutArgumentsTheDefaultsHold) {
    ProgramOptions o = read({});
    EXPECT_EQ(o.outcome, ProgramOptions::Outcome::Run);
    EXPECT_EQ(o.baudHundreds, 1152);
    EXPECT_EQ(o.adapter, 0);
    EXPECT_EQ(o.device, nullptr);
    EXPECT_EQ(o.timeoutMs, 0);
    EXPECT_EQ(o.securityLevel, 0);
    EXPECT_EQ(o.interfaceLetter, 0);
    EXPECT_EQ(o.reportMode, 0);
    EXPECT_EQ(o.commandCount, 0);
    EXPECT_EQ(o.attempts, 0);
    EXPECT_EQ(o.turbine, 0);
    EXPECT_EQ(o.verbosity, 0u);
    EXPECT_EQ(o.drainMs, -1);
}

// --drain takes the next argument; the last one counts, 0 included.
TEST_F(ProgramOptionsTest, TheDrainIsTheNextArgument) {
    EXPECT_EQ(read({"--drain", "30", "stat"}).drainMs, 30);
    EXPECT_EQ(read({"--drain", "30", "--drain", "0"}).drainMs, 0);
    const ProgramOptions o = read({"--drain", "1000", "stat"});
    EXPECT_EQ(o.drainMs, 1000);
    ASSERT_EQ(o.commandCount, 1);
    EXPECT_STREQ(o.commandLine[0], "stat");
}

// A value is glued to its letter or the next argument, as getopt reads them;
// 0 keeps the earlier value.
TEST_F(ProgramOptionsTest, NumbersAreGluedOrTheNextArgumentAndZeroKeepsTheEarlierValue) {
    struct Case {
        std::vector<std::string> args;
        int baudHundreds;
        int adapter;
        int timeoutMs;
        int securityLevel;
        int commandCount;
    };
    const Case cases[] = {
        {{"-b96"}, 96, 0, 0, 0, 0},
        {{"-b", "96"}, 96, 0, 0, 0, 0},
        {{"-b0"}, 1152, 0, 0, 0, 0},
        {{"-b96", "-b0"}, 96, 0, 0, 0, 0},
        {{"-b96", "-b192"}, 192, 0, 0, 0, 0},
        {{"-p2", "-d500", "-k3"}, 1152, 2, 500, 3, 0},
        {{"-p", "2", "-d", "500", "-k", "3", "stat"}, 1152, 2, 500, 3, 1},
        {{"-d500", "-d0"}, 1152, 0, 500, 0, 0},  // -d0 is no time-out: the earlier one stays
    };
    for (const Case& c : cases) {
        ProgramOptions o = read(c.args);
        std::string label = c.args[0];
        EXPECT_EQ(o.outcome, ProgramOptions::Outcome::Run) << label;
        EXPECT_EQ(o.baudHundreds, c.baudHundreds) << label;
        EXPECT_EQ(o.adapter, c.adapter) << label;
        EXPECT_EQ(o.timeoutMs, c.timeoutMs) << label;
        EXPECT_EQ(o.securityLevel, c.securityLevel) << label;
        EXPECT_EQ(o.commandCount, c.commandCount) << label;
        EXPECT_EQ(o.verbosity, 0u) << label;
    }
    ProgramOptions o = read({"-t", "102", "-r", "7", "stat"});
    EXPECT_EQ(o.turbine, 102);
    EXPECT_EQ(o.attempts, 7);
}

// A typo must not quietly run against another turbine or speed: reading stops
// with the option named, and nothing after it takes effect.
TEST_F(ProgramOptionsTest, UnknownOptionsAndMalformedValuesAreRefusedByName) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    const Case cases[] = {
        {{"--jsno", "stat"}, "unknown option '--jsno'"},
        {{"-q"}, "unknown option '-q'"},
        {{"-"}, "unknown option '-'"},
        {{"--", "stat"}, "unknown option '--'"},
        {{"--helpx"}, "unknown option '--helpx'"},
        {{"--json=1"}, "unknown option '--json=1'"},
        {{"-vvv"}, "unknown option '-vvv'"},
        {{"-lx"}, "unknown option '-lx'"},
        {{"-hx"}, "unknown option '-hx'"},
        {{"-tx", "stat"}, "-t needs a turbine number, not 'x'"},
        {{"-t", "stat"}, "-t needs a turbine number, not 'stat'"},
        {{"-t"}, "-t needs a turbine number"},
        {{"-t-1"}, "-t needs a turbine number, not '-1'"},
        {{"-bx"}, "-b needs a speed in hundreds of baud, not 'x'"},
        {{"-b"}, "-b needs a speed in hundreds of baud"},
        {{"-b99999999999"}, "-b needs a speed in hundreds of baud, not '99999999999'"},
        {{"-b21474837"},
         "-b needs a speed in hundreds of baud, not '21474837'"},  // x 100 overflows
        {{"-p2x"}, "-p needs an adapter number, not '2x'"},
        {{"-d500ms"}, "-d needs a time-out in milliseconds, not '500ms'"},
        {{"-d", ""}, "-d needs a time-out in milliseconds, not ''"},
        {{"-r-5"}, "-r needs a number of attempts, not '-5'"},
        {{"-k0x3"}, "-k needs a security level, not '0x3'"},
        {{"-i"}, "-i needs an interface letter"},
        {{"-iab"}, "-i needs an interface letter, not 'ab'"},
        {{"-z"}, "-z needs a radio address or a node name"},
        {{"-z", "not-an-address"}, "-z needs a radio address or a node name, not 'not-an-address'"},
        {{"-D"}, "-D needs a device"},
        {{"--drain"}, "--drain needs milliseconds"},
        {{"--drain", "1001"}, "--drain needs milliseconds from 0 to 1000, not '1001'"},
        {{"--drain", "-5"}, "--drain needs milliseconds from 0 to 1000, not '-5'"},
        {{"--drain", "30ms"}, "--drain needs milliseconds from 0 to 1000, not '30ms'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // After the refusal, never read (unless it is the value a trailing
        // option lacks).
        const bool valueMissing = c.refusal.find('\'') == std::string::npos;
        if (!valueMissing) args.push_back("-r9");
        ProgramOptions o = read(args);
        EXPECT_EQ(o.outcome, ProgramOptions::Outcome::Refused) << c.args[0];
        EXPECT_EQ(o.refusal, c.refusal) << c.args[0];
        EXPECT_EQ(o.attempts, 0) << c.args[0];
        EXPECT_EQ(o.turbine, 0) << c.args[0];
        EXPECT_EQ(o.drainMs, -1) << c.args[0];
    }
}

// -r0 is no count: the earlier one stays; the last -v or -vv counts.
TEST_F(ProgramOptionsTest, SettingsOptionsTakeEffectAsTheyAreRead) {
    ProgramOptions o = read({"-r7", "-t5", "-r0", "-vv"});
    EXPECT_EQ(o.attempts, 7);
    EXPECT_EQ(o.turbine, 5);
    EXPECT_EQ(o.verbosity, 0x1FFu);
    EXPECT_EQ(read({"-vv", "-v"}).verbosity, 1u);
}

// An inverter address has 24 bits: a larger -t would reach the turbine of its
// low 24 bits, so it ends the options as a usage error instead.
TEST_F(ProgramOptionsTest, TurbineNumbersBeyondTwentyFourBitsAreAUsageError) {
    struct Case {
        std::string option;
        bool usage;
        uint32_t turbine;
    };
    const Case cases[] = {
        {"-t16777215", false, 16777215}, {"-t16777216", true, 0}, {"-t16777317", true, 0},
        {"-t99999999999", true, 0},      {"-t0", false, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        ProgramOptions o = read({c.option, "-r9"});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.outcome,
                  c.usage ? ProgramOptions::Outcome::Usage : ProgramOptions::Outcome::Run)
            << c.option;
        EXPECT_EQ(err, c.usage ? "turbinectl: " + c.option +
                                     " refused: turbine numbers go from 0 to 16777215\n"
                               : "")
            << c.option;
        EXPECT_EQ(o.turbine, static_cast<int>(c.turbine)) << c.option;
        EXPECT_EQ(o.attempts, c.usage ? 0 : 9) << c.option;  // a usage error reads no further
    }
}

TEST_F(ProgramOptionsTest, RadioTargetsAreHandedOnInOrderWithTheVerbosityOfTheirMoment) {
    ProgramOptions o = read({"-z", "1234", "-v", "-z^40A0E001"});
    std::vector<std::string> expected = {"1234@0", "^40A0E001@1"};
    EXPECT_EQ(targets, expected);
    EXPECT_EQ(o.commandCount, 0);

    // The value is the next argument whatever it looks like; the verbosity
    // of the reading before does not carry over.
    targets.clear();
    read({"-z", "-h"});
    EXPECT_EQ(targets, std::vector<std::string>{"-h@0"});
}

TEST_F(ProgramOptionsTest, ModesLettersAndDevice) {
    struct Case {
        std::vector<std::string> args;
        int reportMode;
        char letter;
        const char* device;
    };
    const Case cases[] = {
        {{"-l"}, 1, 0, nullptr},
        {{"-lf"}, 5, 0, nullptr},
        {{"-lf", "-l"}, 1, 0, nullptr},
        {{"-ia"}, 0, 'a', nullptr},
        {{"-i", "a"}, 0, 'a', nullptr},
        {{"-D", "sim:seed=3"}, 0, 0, "sim:seed=3"},
        {{"-Dsim"}, 0, 0, "sim"},
        {{"-n", "-D", "/dev/pts/9", "-is"}, 0, 's', "/dev/pts/9"},  // -n is taken and does nothing
    };
    for (const Case& c : cases) {
        ProgramOptions o = read(c.args);
        EXPECT_EQ(o.outcome, ProgramOptions::Outcome::Run) << c.args[0];
        EXPECT_EQ(o.reportMode, c.reportMode) << c.args[0];
        EXPECT_EQ(o.interfaceLetter, c.letter) << c.args[0];
        EXPECT_EQ(o.device ? std::string(o.device) : "", c.device ? c.device : "") << c.args[0];
        EXPECT_EQ(o.commandCount, 0) << c.args[0];
    }
}

TEST_F(ProgramOptionsTest, TheFirstNonOptionStartsTheCommandLine) {
    ProgramOptions o = read({"-t5", "stat", "-h", "-l"});
    EXPECT_EQ(o.outcome, ProgramOptions::Outcome::Run);
    ASSERT_EQ(o.commandCount, 3);
    EXPECT_STREQ(o.commandLine[0], "stat");
    EXPECT_STREQ(o.commandLine[1], "-h");
    EXPECT_EQ(o.commandLine[3], nullptr);
    EXPECT_EQ(o.reportMode, 0);
}

TEST_F(ProgramOptionsTest, HelpOptionsStopReadingAtOnce) {
    ProgramOptions usage = read({"-v", "-h", "-r9", "stat"});
    EXPECT_EQ(usage.outcome, ProgramOptions::Outcome::Usage);
    EXPECT_EQ(usage.attempts, 0);
    ProgramOptions help = read({"--help", "-r9"});
    EXPECT_EQ(help.outcome, ProgramOptions::Outcome::Help);
    EXPECT_EQ(help.attempts, 0);
    ProgramOptions version = read({"-l", "--version", "-r9"});
    EXPECT_EQ(version.outcome, ProgramOptions::Outcome::Version);
    EXPECT_EQ(version.attempts, 0);
    EXPECT_EQ(read({"--versions"}).outcome, ProgramOptions::Outcome::Refused);
}

}  // namespace
