#include "cli/program_options.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "cli/text_scan.h"
#include "core/settings.h"

namespace {

constexpr int kLogVerbosity = 1;
constexpr int kTraceAllVerbosity = 0x1FF;

// The number written directly after an option letter ("-b96").  Usable only
// when it starts with a digit, is not 0 and fits in an int (a longer run of
// digits is malformed rather than wrapped).
bool optionNumber(const char* text, int& out) {
    if (!isDecimalDigit(*text)) return false;
    long long value = 0;
    for (; isDecimalDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX) return false;
    }
    if (value == 0) return false;
    out = static_cast<int>(value);
    return true;
}

// -t<turb>: the number read as optionNumber reads it, except that a number
// beyond the turbine range is no malformed number to pass over but a turbine
// that cannot be reached: false after saying so on standard error.
bool takeTurbineOption(const char* arg) {
    const char* text = arg + 2;
    if (!isDecimalDigit(*text)) return true;
    long long value = 0;
    for (; isDecimalDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > kLargestTurbineNumber) {
            std::fprintf(stderr, "turbinectl: %s refused: turbine numbers go from 0 to %lld\n", arg,
                         static_cast<long long>(kLargestTurbineNumber));
            return false;
        }
    }
    if (value != 0) targetTurbine = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

ProgramOptions readProgramOptions(int argc, char** argv, RadioTargetHandler onRadioTarget) {
    ProgramOptions options;
    int i = 1;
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
        const char* value = arg + 2;
        int number = 0;
        switch (arg[1]) {
            case 'h':
                options.outcome = ProgramOptions::Outcome::Usage;
                return options;
            case 'b':
                // The speed goes to connect as N x 100 baud, which must fit too.
                if (optionNumber(value, number) && number <= INT_MAX / 100) {
                    options.baudHundreds = number;
                }
                break;
            case 'p':
                if (optionNumber(value, number)) options.adapter = number;
                break;
            case 'd':
                if (optionNumber(value, number)) options.timeoutMs = number;
                break;
            case 'r':
                if (optionNumber(value, number)) retries = static_cast<uint32_t>(number);
                break;
            case 't':
                if (!takeTurbineOption(arg)) {
                    options.outcome = ProgramOptions::Outcome::Usage;
                    return options;
                }
                break;
            case 'k':
                if (optionNumber(value, number)) options.securityLevel = number;
                break;
            case 'v':
                verbosity = (value[0] == 'v') ? kTraceAllVerbosity : kLogVerbosity;
                break;
            case 'l':
                options.reportMode = (value[0] == 'f') ? 1 | ProgramOptions::kReportToLog : 1;
                break;
            case 'i':
                if (value[0]) options.interfaceLetter = value[0];
                break;
            case 'z':
                // The value is the next argument; a trailing -z is ignored.
                if (i + 1 < argc) {
                    ++i;
                    if (onRadioTarget) onRadioTarget(argv[i]);
                }
                break;
            case 'D':
                if (i + 1 < argc) options.device = argv[++i];
                break;
            default:
                // A lone "-", "-n" (which older usage texts listed) and
                // unknown letters are ignored.
                break;
        }
    }
    if (i < argc) {
        options.commandCount = argc - i;
        options.commandLine = argv + i;
    }
    return options;
}
