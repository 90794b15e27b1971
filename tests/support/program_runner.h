#pragma once
#include <string>
#include <utility>
#include <vector>

// Runs the built programs for end-to-end tests.
struct RunResult {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    int status = -1;  // exit code, or -1 when the program did not exit normally
};

// Runs turbinectl with the given arguments (not including the program name),
// feeding `input` on standard input (then closing it).  Extra environment
// variables are added to the inherited environment.  Kills the program after
// timeoutMs and reports status -1.
// A signal sent to the program once its standard output holds `seen`.
struct SignalOnOutput {
    int signal = 0;  // 0: none
    std::string seen;
    int times = 1;  // sent this many times, 50 ms apart
};

RunResult runTurbinectl(const std::vector<std::string>& args, const std::string& input = "",
                        const std::vector<std::pair<std::string, std::string>>& env = {},
                        int timeoutMs = 60000, const SignalOnOutput& interrupt = {});

// turbinectl-sim serving the simulated site on a pseudo-terminal for the
// lifetime of the object.  `options` are turbinectl-sim's own arguments.
class SimServer {
  public:
    explicit SimServer(const std::vector<std::string>& options = {});
    ~SimServer();  // stops the simulator
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    bool ok() const { return !path.empty(); }
    // The pseudo-terminal path to give turbinectl with -D.
    const std::string& devicePath() const { return path; }

    std::string path;
    int pid = -1;
};

// argv for execv: the program path followed by the arguments, null-terminated
// (the pointers are into the strings, which must outlive it).
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args);

// The lines of a program's output, without their line ends.
std::vector<std::string> outputLines(const std::string& text);

// Writes text to a fresh file in a per-test temporary folder; returns its path.
std::string writeTempFile(const std::string& name, const std::string& contents);

// The whole text of a file; empty when it cannot be read.
std::string fileText(const std::string& path);
