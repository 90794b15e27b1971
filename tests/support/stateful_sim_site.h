#pragma once
#include <string>
#include <vector>

// A simulated site in process that keeps its state in a file between runs
// (-D sim:...,state=FILE), so that several runs of turbinectl see one site, as
// they see turbinectl-sim's; each run takes virtual time.  Its device text
// goes where a pseudo-terminal path would.
class StatefulSimSite {
  public:
    // `options` as turbinectl-sim takes them ("seed=3", "loss=0.1").
    explicit StatefulSimSite(const std::vector<std::string>& options = {});

    // Whether the state file has a place (the per-test temporary folder).
    bool ok() const { return !stateFile.empty(); }
    // The text to give turbinectl with -D.
    const std::string& devicePath() const { return device; }
    // Later runs take the site without its fault options (what SIGUSR2 does
    // to turbinectl-sim): they see what the faulty runs left.
    void faultsOff();

  private:
    void makeDevice();
    std::vector<std::string> options;
    std::string stateFile;
    std::string device;
};
