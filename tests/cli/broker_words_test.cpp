#include "cli/broker_words.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/program_runner.h"

TEST(BrokerWords, AddressesTakeHostAndPort) {
    struct Case {
        std::string text;
        std::string host;  // empty: refused
        int port;
    };
    const Case cases[] = {
        {"broker.site", "broker.site", 1883},
        {"10.0.0.5:8883", "10.0.0.5", 8883},
        {"h:1", "h", 1},
        {"h:65535", "h", 65535},
        {"[::1]:1884", "::1", 1884},
        {"[fe80::1]", "fe80::1", 1883},
        {"fe80::1", "fe80::1", 1883},
        {"h:0", "", 0},
        {"h:65536", "", 0},
        {"h:", "", 0},
        {"h:+80", "", 0},
        {"h:1883x", "", 0},
        {":1883", "", 0},
        {"", "", 0},
        {"[::1", "", 0},
        {"[::1]x", "", 0},
    };
    for (const Case& c : cases) {
        BrokerSettings settings;
        const std::string wrong = readBrokerAddress(c.text, settings);
        if (c.host.empty()) {
            EXPECT_NE(wrong, "") << c.text;
            EXPECT_NE(wrong.find("'" + c.text + "'"), std::string::npos) << wrong;
        } else {
            EXPECT_EQ(wrong, "") << c.text;
            EXPECT_EQ(settings.host, c.host) << c.text;
            EXPECT_EQ(settings.port, c.port) << c.text;
        }
    }
}

TEST(BrokerWords, TopicPrefixesAndClientIdsRefuseWhatATopicLevelMayNotHold) {
    EXPECT_EQ(checkTopicPrefix("turbinectl"), "");
    EXPECT_EQ(checkTopicPrefix("sites/north ridge"), "");
    for (const char* bad : {"", "a/+", "#", "a/#/b"}) EXPECT_NE(checkTopicPrefix(bad), "") << bad;
    EXPECT_EQ(checkClientId("ws-north-1"), "");
    for (const char* bad : {"", "a/b", "a+", "#"}) EXPECT_NE(checkClientId(bad), "") << bad;
}

TEST(BrokerWords, ThePasswordIsTheFirstLineWithoutItsLineEnd) {
    struct Case {
        std::string contents;
        std::string password;
    };
    const Case cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"s3cret", "s3cret"},
        {"with blank \nsecond line\n", "with blank "},
        {"", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = writeTempFile("password-" + std::to_string(n++), c.contents);
        std::string password = "left over";
        EXPECT_EQ(readPasswordFile(path, password), "") << path;
        EXPECT_EQ(password, c.password) << path;
    }
    // Refused, named, and nothing of the file in the reason.
    std::string password;
    const std::string folder = writeTempFile("password-folder-marker", "");
    const std::string missing = folder + ".missing";
    EXPECT_EQ(readPasswordFile(missing, password),
              "cannot read the password file " + missing + ": No such file or directory");
}

// /dev/zero never ends its first line and a FIFO without a writer never
// answers the open: both are refused by their kind, at once.
TEST(BrokerWords, APasswordFileMustBeARegularFile) {
    std::string password = "left over";
    EXPECT_EQ(readPasswordFile("/dev/zero", password),
              "the password file /dev/zero is a character device, not a regular file");
    const std::string fifo = writeTempFile("password-fifo-marker", "") + ".fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readPasswordFile(fifo, password),
              "the password file " + fifo + " is a FIFO, not a regular file");
    ::unlink(fifo.c_str());
    const std::string large = writeTempFile("password-large", std::string((1 << 20) + 1, 'x'));
    EXPECT_NE(readPasswordFile(large, password).find("more than the 1048576 allowed"),
              std::string::npos);
    EXPECT_EQ(password, "left over");
}
