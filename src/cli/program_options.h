#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The options at the front of the command line.  Options are read strictly
// from left to right; -z is handed over as it is read (with the verbosity of
// that moment), the others are collected here for the program entry to apply
// after all of them.
struct ProgramOptions {
    enum class Outcome { Run, Usage, Help, Version, Refused };

    Outcome outcome = Outcome::Run;
    std::string refusal;               // Refused: the option and why, for one line
    int baudHundreds = 1152;           // -bN: adapter speed in hundreds of baud
    int adapter = 0;                   // -pN: USB serial adapter number
    const char* device = nullptr;      // -D <device>: device text used instead of -p
    int timeoutMs = 0;                 // -dN: 0 when not given (-d0 is not given)
    int attempts = 0;                  // -rN: 0 when not given
    int turbine = 0;                   // -tN: 0 when not given
    uint32_t verbosity = 0;            // -v: 1, -vv: every trace bit
    int securityLevel = 0;             // -kN: 0 when not given
    char interfaceLetter = 0;          // -i<c>: 0 when not given
    int reportMode = 0;                // -l: 1, -lf: 5 (bit 2 selects the log file)
    bool json = false;                 // --json: results as JSON lines (docs/json.md)
    int drainMs = -1;                  // --drain MS: -1 when not given
    int frameWindow = 0;               // --window K: 0 when not given
    int64_t knownSiteSeconds = 600;    // --cache-age: how long a known site stands
    bool fullDiscovery = false;        // --discover: node discovery waits its whole time
    const char* recordPath = nullptr;  // --record FILE: the radio traffic as pcapng

    // The command line after the options: its word count and first word.
    int commandCount = 0;
    char** commandLine = nullptr;

    static constexpr int kReportToLog = 4;
};

// Called for each -z value as it is read, with the verbosity of that moment;
// false when the text is neither a radio address nor a node name.
using RadioTargetHandler = std::function<bool(const char* text, uint32_t verbosity)>;

// Reads the options of argv[1..argc-1], getopt style: an option's value is
// written after its letter or as the next argument (-t3, -t 3).  Stops at the
// first argument that does not begin with "-" (the command line), at -h /
// --help / --version, or at a -t turbine number beyond the
// turbine range, which is a usage error named on standard error.  An unknown
// option or a malformed value stops reading too: Refused, with the reason, so
// nothing is connected on a typo.
ProgramOptions readProgramOptions(int argc, char** argv, const RadioTargetHandler& onRadioTarget);
