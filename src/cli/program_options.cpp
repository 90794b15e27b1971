#include "cli/program_options.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/text_scan.h"
#include "core/turbine_address.h"

namespace {

constexpr int kLogVerbosity = 1;
// The link's kLongestDrainMs: the options know no link.
constexpr long long kLongestOptionDrainMs = 1000;
// TransmitWindow::kLargestWindow (the link lies above this folder; main
// checks that the two agree).
constexpr long long kLargestOptionWindow = 16;
constexpr int kTraceAllVerbosity = 0x1FF;
// A week: longer would trust a module cache nobody has confirmed for ages.
constexpr long long kLongestCacheAgeSeconds = 7 * 24 * 3600;

// A whole decimal number that fits in an int: digits only, so "-d500ms" or
// "-tx" is a typo to refuse rather than a number to guess at.
bool optionNumber(const char* text, long long limit, long long& out) {
    if (!isDecimalDigit(*text)) return false;
    long long value = 0;
    for (; isDecimalDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit) return false;
    }
    if (*text != 0) return false;
    out = value;
    return true;
}

// The options that take a number: what the number is (for the refusal), the
// largest value the program can use, and where it goes.  0 keeps the earlier
// value (-d0 is no time-out, -b0 no speed).
struct NumberOption {
    char letter;
    const char* needs;
    long long largest;
    void (*take)(ProgramOptions& options, int value);
};

const NumberOption kNumberOptions[] = {
    // The speed goes to connect as N x 100 baud, which must fit too.
    {'b', "a speed in hundreds of baud", INT_MAX / 100,
     [](ProgramOptions& o, int n) { o.baudHundreds = n; }},
    {'p', "an adapter number", INT_MAX, [](ProgramOptions& o, int n) { o.adapter = n; }},
    {'d', "a time-out in milliseconds", INT_MAX, [](ProgramOptions& o, int n) { o.timeoutMs = n; }},
    {'r', "a number of attempts", INT_MAX, [](ProgramOptions& o, int n) { o.attempts = n; }},
    {'t', "a turbine number", INT_MAX, [](ProgramOptions& o, int n) { o.turbine = n; }},
    {'k', "a security level", INT_MAX, [](ProgramOptions& o, int n) { o.securityLevel = n; }},
};

const NumberOption* findNumberOption(char letter) {
    for (const NumberOption& option : kNumberOptions) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

ProgramOptions refused(ProgramOptions options, std::string reason) {
    options.outcome = ProgramOptions::Outcome::Refused;
    options.refusal = std::move(reason);
    return options;
}

}  // namespace

ProgramOptions readProgramOptions(int argc, char** argv, const RadioTargetHandler& onRadioTarget) {
    ProgramOptions options;
    int i = 1;
    // The value of the option at argv[i]: the text after its letter, or the
    // next argument (getopt's two forms); nullptr when there is none.
    auto valueOf = [&](const char* arg) -> const char* {
        if (arg[2] != 0) return arg + 2;
        if (i + 1 < argc) return argv[++i];
        return nullptr;
    };
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') break;
        if (std::strcmp(arg, "--help") == 0) {
            options.outcome = ProgramOptions::Outcome::Help;
            return options;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options.outcome = ProgramOptions::Outcome::Version;
            return options;
        }
        if (std::strcmp(arg, "--json") == 0) {
            options.json = true;
            continue;
        }
        if (std::strcmp(arg, "--discover") == 0) {
            options.fullDiscovery = true;
            continue;
        }
        if (std::strcmp(arg, "--cache-age") == 0) {
            long long n = 0;
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!value) return refused(options, "--cache-age needs seconds");
            if (!optionNumber(value, kLongestCacheAgeSeconds, n))
                return refused(options, std::string("--cache-age needs seconds from 0 to ") +
                                            std::to_string(kLongestCacheAgeSeconds) + ", not '" +
                                            value + "'");
            options.knownSiteSeconds = n;
            continue;
        }
        if (std::strcmp(arg, "--record") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!value || value[0] == 0) return refused(options, "--record needs a file");
            options.recordPath = value;
            continue;
        }
        if (std::strcmp(arg, "--drain") == 0) {
            long long n = 0;
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!value) return refused(options, "--drain needs milliseconds");
            if (!optionNumber(value, kLongestOptionDrainMs, n))
                return refused(options, std::string("--drain needs milliseconds from 0 to ") +
                                            std::to_string(kLongestOptionDrainMs) + ", not '" +
                                            value + "'");
            options.drainMs = static_cast<int>(n);
            continue;
        }
        if (std::strcmp(arg, "--window") == 0) {
            long long n = 0;
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!value) return refused(options, "--window needs a number of frames");
            if (!optionNumber(value, kLargestOptionWindow, n) || n < 1)
                return refused(options,
                               std::string("--window needs a number of frames from 1 to ") +
                                   std::to_string(kLargestOptionWindow) + ", not '" + value + "'");
            options.frameWindow = static_cast<int>(n);
            continue;
        }
        const std::string unknown = std::string("unknown option '") + arg + "'";
        // "-n" stays accepted and does nothing: older usage lines listed it.
        if (std::strcmp(arg, "-n") == 0) continue;
        if (arg[1] == '-' || arg[1] == 0) return refused(options, unknown);
        if (const NumberOption* number = findNumberOption(arg[1])) {
            const std::string name = std::string("-") + number->letter;
            const char* value = valueOf(arg);
            if (!value) return refused(options, name + " needs " + number->needs);
            long long n = 0;
            if (number->letter == 't' && optionNumber(value, LLONG_MAX / 10, n) &&
                n > kLargestTurbineNumber) {
                // An inverter address has 24 bits: a larger number would reach
                // the turbine of its low 24 bits.  Named as it was written.
                const std::string written = arg[2] ? std::string(arg) : name + value;
                std::fprintf(stderr, "turbinectl: %s refused: turbine numbers go from 0 to %lld\n",
                             written.c_str(), static_cast<long long>(kLargestTurbineNumber));
                options.outcome = ProgramOptions::Outcome::Usage;
                return options;
            }
            if (!optionNumber(value, number->largest, n))
                return refused(options, name + " needs " + number->needs + ", not '" + value + "'");
            if (n != 0) number->take(options, static_cast<int>(n));
            continue;
        }
        const char* rest = arg + 2;
        switch (arg[1]) {
            case 'h':
                if (*rest) return refused(options, unknown);
                options.outcome = ProgramOptions::Outcome::Usage;
                return options;
            case 'v':
                if (*rest && std::strcmp(rest, "v") != 0) return refused(options, unknown);
                options.verbosity = *rest ? kTraceAllVerbosity : kLogVerbosity;
                continue;
            case 'l':
                if (*rest && std::strcmp(rest, "f") != 0) return refused(options, unknown);
                options.reportMode = *rest ? 1 | ProgramOptions::kReportToLog : 1;
                continue;
            case 'i': {
                const char* value = valueOf(arg);
                if (!value) return refused(options, "-i needs an interface letter");
                if (value[0] == 0 || value[1] != 0)
                    return refused(
                        options, std::string("-i needs an interface letter, not '") + value + "'");
                options.interfaceLetter = value[0];
                continue;
            }
            case 'z': {
                const char* value = valueOf(arg);
                if (!value) return refused(options, "-z needs a radio address or a node name");
                if (onRadioTarget && !onRadioTarget(value, options.verbosity))
                    return refused(options,
                                   std::string("-z needs a radio address or a node name, not '") +
                                       value + "'");
                continue;
            }
            case 'D': {
                const char* value = valueOf(arg);
                if (!value || value[0] == 0) return refused(options, "-D needs a device");
                options.device = value;
                continue;
            }
            default:
                return refused(options, unknown);
        }
    }
    if (i < argc) {
        options.commandCount = argc - i;
        options.commandLine = argv + i;
    }
    return options;
}
