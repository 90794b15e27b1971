#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A real pseudo-terminal pair for tests of the serial code: the test plays the
// device on the master side, the code under test opens slavePath().
class PseudoTerminal {
  public:
    PseudoTerminal();   // opens the pair in raw mode; ok() tells whether it worked
    ~PseudoTerminal();  // closes the master
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master >= 0; }
    const std::string& slavePath() const { return path; }
    // Writes all bytes to the master side.
    bool write(const std::vector<uint8_t>& bytes);
    // Reads what the code under test wrote, until `count` bytes arrived or
    // `timeoutMs` passed; returns what arrived.
    std::vector<uint8_t> read(size_t count, int timeoutMs);
    // Everything that arrives within `quietMs` of silence.
    std::vector<uint8_t> readAvailable(int quietMs);

    int master = -1;
    std::string path;
    // A slave descriptor held for the pair's lifetime, so the master never sees
    // a hang-up (EIO) between the code under test closing and reopening the slave.
    int slaveHold = -1;
};
