#include "cli/broker_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/input_file.h"

namespace {

// Digits only, 1..65535.
bool readPort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

std::string readBrokerAddress(const std::string& text, BrokerSettings& settings) {
    const std::string wrong =
        "watch --mqtt needs HOST or HOST:PORT with a port from 1 to 65535, not '" + text + "'";
    std::string host;
    std::string portText;
    bool hasPort = false;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return wrong;
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return wrong;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        const size_t colon = text.find(':');
        // A second colon without brackets is an IPv6 address with no port.
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            host = text.substr(0, colon);
            hasPort = true;
            portText = text.substr(colon + 1);
        } else {
            host = text;
        }
    }
    if (host.empty()) return wrong;
    int port = 1883;
    if (hasPort && !readPort(portText, port)) return wrong;
    settings.host = host;
    settings.port = port;
    return "";
}

std::string checkTopicPrefix(const std::string& prefix) {
    if (prefix.empty()) return "watch --topic needs a topic prefix that is not empty";
    if (prefix.find_first_of("+#") != std::string::npos)
        return "watch --topic '" + prefix +
               "' holds a wildcard (+ or #), which a topic to publish to may not";
    return "";
}

std::string readHaDiscovery(bool hasPrefix, const std::string& prefix, BrokerSettings& settings) {
    if (hasPrefix) {
        if (prefix.empty())
            return "watch --ha-discovery= needs a discovery prefix that is not empty";
        if (prefix.find_first_of("+#") != std::string::npos)
            return "watch --ha-discovery '" + prefix +
                   "' holds a wildcard (+ or #), which a topic to publish to may not";
        settings.discoveryPrefix = prefix;
    }
    settings.haDiscovery = true;
    return "";
}

std::string checkClientId(const std::string& id) {
    if (id.empty()) return "watch --client-id needs an id that is not empty";
    if (id.find_first_of("+#/") != std::string::npos)
        return "watch --client-id '" + id + "' holds + # or /, which a level of a topic may not";
    return "";
}

std::string readPasswordFile(const std::string& path, std::string& password) {
    // A FIFO would hold the open and /dev/zero would never end a line, so only
    // a regular file of bounded size is read.
    const InputFile input = openInputFile(path.c_str());
    if (input.outcome == InputFile::Outcome::Unopened)
        return "cannot read the password file " + path + ": " + std::strerror(input.error);
    if (input.outcome != InputFile::Outcome::Opened)
        return refusedInputFileReason("the password file", path.c_str(), input);
    std::FILE* file = input.file;
    std::string line;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed) return "cannot read the password file " + path + ": " + std::strerror(error);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    password = line;
    return "";
}
