#include "web/web_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/command_args.h"

namespace {

TEST(WebSettings, ListenTakesAPortAloneAsLoopback) {
    const struct {
        const char* text;
        const char* host;
        int port;
        bool named;
        const char* refusal;
    } cases[] = {
        {"", "127.0.0.1", 8080, false, ""},          {"9000", "127.0.0.1", 9000, false, ""},
        {":9000", "127.0.0.1", 9000, false, ""},     {"0.0.0.0:8081", "0.0.0.0", 8081, true, ""},
        {"[::1]:8082", "::1", 8082, true, ""},       {"site.local:80", "site.local", 80, true, ""},
        {"70000", "", 0, false, "--listen '70000'"}, {"host:", "", 0, false, "--listen 'host:'"},
        {"::1:80", "", 0, false, "[ADDR]:PORT"},     {"[::1]80", "", 0, false, "[ADDR]:PORT"},
        {"8080x", "", 0, false, "--listen '8080x'"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.text);
        WebSettings settings;
        const std::string reason = readListenAddress(one.text, settings);
        if (*one.refusal) {
            EXPECT_NE(reason.find(one.refusal), std::string::npos) << reason;
            continue;
        }
        EXPECT_EQ(reason, "");
        EXPECT_TRUE(settings.enabled);
        EXPECT_EQ(settings.host, one.host);
        EXPECT_EQ(settings.port, one.port);
        EXPECT_EQ(settings.hostNamed, one.named);
    }
}

TEST(WebSettings, TheMonitorsWordsAreTakenAndOthersLeft) {
    std::vector<std::string> words = {
        "--listen", "--wind-per-count", "0.25", "--http-password-file", "/etc/pw", "--listen",
        ":8090",    "--interval",       "5"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ArgvArgs args(static_cast<int>(words.size()), argv.data());
    WebSettings settings;
    std::string reason;
    int taken = 0;
    while (takeWebWord(args, settings, reason)) {
        EXPECT_EQ(reason, "");
        ++taken;
    }
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(args.peekWord(), "--interval");
    EXPECT_EQ(settings.windPerCount, 0.25);
    EXPECT_EQ(settings.passwordFile, "/etc/pw");
    EXPECT_EQ(settings.port, 8090);

    const struct {
        const char* value;
        const char* refusal;
    } winds[] = {{"0", "'0'"}, {"-1", "'-1'"}, {"nan", "'nan'"}, {"101", "'101'"}, {"2m", "'2m'"}};
    for (const auto& one : winds) {
        WebSettings other;
        EXPECT_NE(readWindPerCount(one.value, other).find(one.refusal), std::string::npos);
        EXPECT_EQ(other.windPerCount, 0.1);
    }
}

}  // namespace
