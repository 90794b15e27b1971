#include "sim/sim_site_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kHeader = "turbinectl-sim-state 1";
// A site of 20 turbines with every flash page written stays well below this.
constexpr off_t kMostStateBytes = 64 * 1024 * 1024;

std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

bool bytesOf(const std::string& hex, std::vector<uint8_t>& bytes) {
    if (hex.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

std::string stateText(const SimSite& site, int64_t elapsedMs) {
    std::ostringstream out;
    out << kHeader << "\nelapsed-ms " << elapsedMs << "\n";
    for (const SimNode& node : site.nodes) {
        if (!node.inverter) continue;
        const SimInverter& inverter = *node.inverter;
        const SimSetpointTables& sp = inverter.setpoints;
        out << "turbine " << node.turbine << "\nserial " << sp.serialNumber << "\nrecorded "
            << sp.recordCount << "\n";
        for (int t = 0; t < sp.tableCount(); ++t) {
            out << "table " << t;
            for (uint16_t word : sp.tables[t]) out << ' ' << word;
            out << "\n";
        }
        out << "crcs";
        for (uint16_t crc : sp.crcs) out << ' ' << crc;
        const SimTurbineControls& c = inverter.controls;
        out << "\ncontrols " << c.enabled << ' ' << c.lock << ' ' << c.stalled << ' '
            << c.powerLimit << ' ' << c.rpmLimit << ' ' << c.thirdValue << "\nclock-offset "
            << inverter.clockOffset << "\nkey-locked " << inverter.keyLocked << "\n";
        const SimBootloader& b = inverter.bootloader;
        out << "boot " << b.state << ' ' << b.recordedPages << ' ' << b.recordedVersion << ' '
            << b.recordedCrc << ' ' << b.recordedTime << ' ' << b.halted << ' '
            << b.applicationCleared << "\nbuffer " << hexOf(b.buffer) << "\n";
        for (const auto& [number, page] : b.flash)
            out << "page " << number << ' ' << hexOf(page) << "\n";
    }
    return out.str();
}

template <typename T>
bool readAll(std::istringstream& in, T& value) {
    return static_cast<bool>(in >> value);
}

// One line of a turbine's part; false when it does not read.
bool readTurbineLine(const std::string& word, std::istringstream& in, SimInverter& inverter) {
    SimSetpointTables& sp = inverter.setpoints;
    if (word == "serial") return readAll(in, sp.serialNumber);
    if (word == "recorded") return readAll(in, sp.recordCount);
    if (word == "table") {
        int t = -1;
        if (!(in >> t) || t < 0 || t >= sp.tableCount()) return false;
        std::vector<uint16_t> words;
        uint32_t w = 0;
        while (in >> w) {
            if (w > 0xFFFF) return false;
            words.push_back(static_cast<uint16_t>(w));
        }
        if (!in.eof()) return false;
        sp.tables[t] = std::move(words);
        return true;
    }
    if (word == "crcs") {
        for (uint16_t& crc : sp.crcs)
            if (!(in >> crc)) return false;
        return true;
    }
    if (word == "controls") {
        SimTurbineControls& c = inverter.controls;
        return static_cast<bool>(in >> c.enabled >> c.lock >> c.stalled >> c.powerLimit >>
                                 c.rpmLimit >> c.thirdValue);
    }
    if (word == "clock-offset") return readAll(in, inverter.clockOffset);
    if (word == "key-locked") return readAll(in, inverter.keyLocked);
    SimBootloader& b = inverter.bootloader;
    if (word == "boot") {
        return static_cast<bool>(in >> b.state >> b.recordedPages >> b.recordedVersion >>
                                 b.recordedCrc >> b.recordedTime >> b.halted >>
                                 b.applicationCleared);
    }
    if (word == "buffer") {
        std::string hex;
        std::vector<uint8_t> bytes;
        if (!(in >> hex) || !bytesOf(hex, bytes) || bytes.size() != SimBootloader::kPageBytes)
            return false;
        b.buffer = std::move(bytes);
        return true;
    }
    if (word == "page") {
        uint32_t number = 0;
        std::string hex;
        std::vector<uint8_t> bytes;
        if (!(in >> number >> hex) || !bytesOf(hex, bytes) ||
            bytes.size() != SimBootloader::kPageBytes)
            return false;
        b.flash[number] = std::move(bytes);
        return true;
    }
    return false;
}

bool readStateFile(const std::string& path, std::string& text, bool& missing, std::string& error) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return true;
        }
        error = "cannot open state file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMostStateBytes) {
        ::close(fd);
        error = "state file " + path + " is not a regular file of at most 64 MiB";
        return false;
    }
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n <= 0) {
            ::close(fd);
            error = "cannot read state file " + path;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

}  // namespace

bool loadSiteState(const std::string& path, SimSite& site, int64_t& elapsedMs, std::string& error) {
    std::string text;
    bool missing = false;
    if (!readStateFile(path, text, missing, error)) return false;
    if (missing) return true;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    SimInverter* inverter = nullptr;
    bool inTurbine = false;
    while (std::getline(lines, line)) {
        ++number;
        const auto fail = [&] {
            error = "state file " + path + " line " + std::to_string(number) + " does not read";
            return false;
        };
        if (number == 1) {
            if (line != kHeader) return fail();
            continue;
        }
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) return fail();
        if (word == "elapsed-ms") {
            if (!(in >> elapsedMs) || elapsedMs < 0) return fail();
        } else if (word == "turbine") {
            int k = 0;
            if (!(in >> k)) return fail();
            SimNode* node = site.turbine(k);
            inverter = node ? node->inverter.get() : nullptr;
            inTurbine = true;
        } else if (!inTurbine) {
            return fail();
        } else if (inverter && !readTurbineLine(word, in, *inverter)) {
            return fail();
        }
    }
    if (number == 0) {
        error = "state file " + path + " is empty";
        return false;
    }
    return true;
}

bool saveSiteState(const std::string& path, const SimSite& site, int64_t elapsedMs,
                   std::string& error) {
    const std::string text = stateText(site, elapsedMs);
    const std::string temporary = path + ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write state file " + temporary + ": " + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            error = "cannot write state file " + temporary + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write state file " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
