#pragma once
// How the targets turn the fuzzer's bytes into what the program reads: a
// leading step program for the argument walks, NUL-separated program
// arguments, and a quiet standard output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The code under test prints its reports and diagnostics on standard output;
// at thousands of inputs a second that would bury libFuzzer's own lines.
// libFuzzer writes to standard error, so only standard output goes.
inline void discardStandardOutput() {
    if (!std::freopen("/dev/null", "w", stdout)) std::fclose(stdout);
}

// The first byte gives a count n (at most kMaxSteps), the next n bytes are the
// steps; data and size are moved past them.  A short input gives what it has.
inline std::vector<uint8_t> takeSteps(const uint8_t*& data, size_t& size) {
    constexpr size_t kMaxSteps = 32;
    if (size == 0) return {};
    size_t n = data[0] % (kMaxSteps + 1);
    ++data;
    --size;
    if (n > size) n = size;
    std::vector<uint8_t> steps(data, data + n);
    data += n;
    size -= n;
    return steps;
}

// Program arguments as main receives them: argv[0], then the input cut at
// every NUL byte, then the terminating null entry.
struct ArgumentVector {
    ArgumentVector(const uint8_t* data, size_t size) {
        strings.emplace_back("turbinectl");
        std::string current;
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                strings.push_back(current);
                current.clear();
            } else {
                current.push_back(static_cast<char>(data[i]));
            }
        }
        if (size > 0) strings.push_back(current);
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// A broken invariant is a finding: abort, so that libFuzzer keeps the input.
inline void mustHold(bool condition) {
    if (!condition) __builtin_trap();
}
