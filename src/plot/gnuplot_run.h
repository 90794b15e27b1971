#pragma once
#include <string>
#include <string_view>

// What became of one run of gnuplot.
struct GnuplotRun {
    enum class Outcome {
        Drawn,        // exit status 0
        NotFound,     // no gnuplot on the PATH
        NotStarted,   // the system refused the pipes or the process (error)
        Failed,       // gnuplot ended with another status or by a signal
        Interrupted,  // SIGINT or SIGTERM reached turbinectl; gnuplot was stopped
    };

    Outcome outcome = Outcome::NotStarted;
    int error = 0;       // NotStarted, NotFound: the system's error number
    int exitStatus = 0;  // Failed: the exit status, or 128 + the signal that ended it
    std::string reason;  // Failed: the line of gnuplot's standard error that says why
};

// Runs gnuplot from the PATH as a child process, without a shell and
// without its start-up files (-d), with the script on its standard input and
// imageFd as its standard output.  Its standard error is read meanwhile, so
// neither side can block the other.
GnuplotRun runGnuplot(const std::string& script, int imageFd);

// The line of gnuplot's standard error that says why it failed: the first
// that is not an echo of the script line, a caret under it or a warning,
// without its "line N: " position (a line of the script, which the user never
// sees); the first line that is not blank when there is no such line.
std::string gnuplotFailureReason(std::string_view errorText);
