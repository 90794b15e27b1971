#include "web/web_settings.h"

#include <charconv>
#include <cmath>
#include <string>

#include "cli/command_args.h"

namespace {

bool readPort(std::string_view text, uint16_t& port) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

std::string refusedListen(std::string_view text, const char* why) {
    return "--listen '" + std::string(text) + "': " + why;
}

}  // namespace

std::string readListenAddress(std::string_view text, WebSettings& settings) {
    settings.enabled = true;
    if (text.empty()) return "";
    std::string_view host;
    std::string_view port = text;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return refusedListen(text, "an IPv6 address is written [ADDR]:PORT");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return refusedListen(text, "an IPv6 address is written [ADDR]:PORT");
    }
    if (!readPort(port, settings.port))
        return refusedListen(text, "the port is a number from 0 to 65535");
    if (!host.empty()) {
        settings.host = std::string(host);
        settings.hostNamed = true;
    }
    return "";
}

std::string readWindPerCount(std::string_view text, WebSettings& settings) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) ||
        value <= 0 || value > 100)
        return "--wind-per-count '" + std::string(text) +
               "': the m/s of one count is a number above 0 and at most 100";
    settings.windPerCount = value;
    return "";
}

bool takeWebWord(CommandArgs& args, WebSettings& settings, std::string& reason) {
    reason.clear();
    const std::string word(args.peekWord());
    const bool ours =
        word == "--listen" || word == "--http-password-file" || word == "--wind-per-count";
    if (!ours) return false;
    args.skip();
    const std::string value(args.peekWord());
    const bool hasValue = !value.empty() && value.rfind("--", 0) != 0;
    if (word == "--listen") {
        if (hasValue) args.skip();
        reason = readListenAddress(hasValue ? value : "", settings);
        return true;
    }
    if (!hasValue) {
        reason = word + " needs a value";
        return true;
    }
    args.skip();
    if (word == "--http-password-file") {
        settings.passwordFile = value;
    } else {
        reason = readWindPerCount(value, settings);
    }
    return true;
}
