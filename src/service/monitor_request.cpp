#include "service/monitor_request.h"

#include <cmath>
#include <cstdlib>

#include "cli/broker_words.h"
#include "history/history_path.h"

namespace {

// A longer interval than a day is surely a slip of the finger, as for watch.
constexpr double kLongestIntervalSeconds = 86400;
constexpr double kMostRounds = 1e9;

bool readNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == 0 && std::isfinite(out);
}

bool readWhole(const std::string& text, double least, long& out) {
    double value = 0;
    if (!readNumber(text, value) || value < least || value > kMostRounds ||
        value != std::floor(value))
        return false;
    out = static_cast<long>(value);
    return true;
}

}  // namespace

std::string readMonitorRequest(CommandArgs& args, MonitorRequest& request) {
    std::vector<std::string> brokerWordsSeen;  // --topic, --user, ... given
    char buffer[4096];
    while (true) {
        std::string webReason;
        if (takeWebWord(args, request.web, webReason)) {
            if (!webReason.empty()) return "monitor " + webReason;
            continue;
        }
        if (!args.getWord(buffer, sizeof buffer, false)) break;
        const std::string given = buffer;
        std::string word = given;
        std::string glued;
        bool hasGlued = false;
        if (word.size() > 2 && word.compare(0, 2, "-n") == 0) {
            glued = word.substr(2);
            word = "-n";
            hasGlued = true;
        } else if (word.compare(0, 2, "--") == 0 && word.find('=') != std::string::npos) {
            glued = word.substr(word.find('=') + 1);
            word = word.substr(0, word.find('='));
            hasGlued = true;
        }
        // The word's value: glued to it, else the next word; empty when none.
        const auto value = [&]() -> std::string {
            if (hasGlued) return glued;
            return args.getWord(buffer, sizeof buffer, false) ? std::string(buffer) : "";
        };
        if (word == "-n") {
            double seconds = 0;
            if (!readNumber(value(), seconds) || seconds <= 0 || seconds > kLongestIntervalSeconds)
                return "monitor -n needs seconds above 0, at most 86400";
            request.intervalSeconds = seconds;
        } else if (word == "--count") {
            if (!readWhole(value(), 1, request.rounds))
                return "monitor --count needs a whole number of rounds, at least 1";
        } else if (word == kHistoryFileWord) {
            request.historyPath = value();
            if (request.historyPath.empty()) return "monitor --history needs a file name";
        } else if (word == kKeepRawWord) {
            const std::string wrong = readKeepRawDays(value(), request.retention);
            if (!wrong.empty()) return "monitor " + wrong;
        } else if (word == "--link-every") {
            if (!readWhole(value(), 0, request.linkEvery))
                return "monitor --link-every needs a whole number of rounds (0: never)";
        } else if (word == "--events-every") {
            if (!readWhole(value(), 0, request.eventsEvery))
                return "monitor --events-every needs a whole number of rounds (0: never)";
        } else if (word == "--no-anemometer" && !hasGlued) {
            request.anemometer = false;
        } else if (word == "--mqtt") {
            const std::string wrongAddress = readBrokerAddress(value(), request.broker);
            if (!wrongAddress.empty()) return wrongAddress;
            request.mqtt = true;
        } else if (word == "--topic" || word == "--user" || word == "--password-file" ||
                   word == "--client-id") {
            // A missing value is an empty one: the checks say why it is refused.
            const std::string text = value();
            std::string wrong;
            if (word == "--topic") {
                wrong = checkTopicPrefix(text);
                request.broker.topicPrefix = text;
            } else if (word == "--user") {
                if (text.empty()) wrong = "monitor --user needs a user name that is not empty";
                request.broker.user = text;
            } else if (word == "--password-file") {
                if (text.empty()) wrong = "monitor --password-file needs a file name";
                request.passwordPath = text;
            } else {
                wrong = checkClientId(text);
                request.broker.clientId = text;
            }
            if (!wrong.empty()) return wrong;
            brokerWordsSeen.push_back(word);
        } else if (word == "--ha-discovery") {
            const std::string wrong = readHaDiscovery(hasGlued, glued, request.broker);
            if (!wrong.empty()) return wrong;
            brokerWordsSeen.push_back(word);
        } else {
            return "monitor does not take '" + given + "' (" + kMonitorWords + ")";
        }
    }
    if (!request.mqtt && !brokerWordsSeen.empty())
        return "monitor " + brokerWordsSeen.front() + " needs --mqtt HOST[:PORT]";
    // MQTT sends a password only with a user name.
    if (!request.passwordPath.empty() && request.broker.user.empty())
        return "monitor --password-file needs --user";
    return "";
}
