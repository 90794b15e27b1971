// The words of history and of its writer: times, the default file, the raw
// retention.
#include <gtest/gtest.h>

#include "history/history_path.h"
#include "history/history_retention.h"
#include "history/history_time_words.h"
#include "history_fixture.h"

TEST(HistoryWords, TimesAreIsoUtcDaysNowOrSpansBackFromNow) {
    const int64_t now = kNoon + 30;
    const struct {
        const char* text;
        std::optional<int64_t> time;
    } cases[] = {
        {"2026-12-14T12:00:00Z", kNoon},
        {"2026-12-14", kNoon - 12 * 3600},
        {"now", now},
        {"-30s", now - 30},
        {"-15m", now - 900},
        {"-2h", now - 7200},
        {"-7d", now - 7 * 86400},
        {"-0h", now},
        {"2026-12-14T12:00:00", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-12-14 12:00:00Z", std::nullopt},
        {"-2w", std::nullopt},
        {"--2h", std::nullopt},
        {"-h", std::nullopt},
        {"-1.5h", std::nullopt},
        {"-99999999999d", std::nullopt},
        {"+2h", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(historyTimeOfWord(c.text, now), c.time) << c.text;
}

TEST(HistoryWords, TheDefaultFileFollowsTheServiceThenTheUsersState) {
    const struct {
        const char* stateDirectory;
        const char* xdgStateHome;
        const char* home;
        const char* path;
    } cases[] = {
        {"/var/lib/turbinectl", "/home/a/.state", "/home/a", "/var/lib/turbinectl/history.sqlite"},
        {"/var/lib/turbinectl:/var/lib/other", nullptr, nullptr,
         "/var/lib/turbinectl/history.sqlite"},
        {nullptr, "/home/a/.state", "/home/a", "/home/a/.state/turbinectl/history.sqlite"},
        {"", "relative", "/home/a", "/home/a/.local/state/turbinectl/history.sqlite"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(productionHistoryPath(c.stateDirectory, c.xdgStateHome, c.home), c.path)
            << c.path;
}

TEST(HistoryWords, KeepRawTakesWholeDaysUpToAYear) {
    HistoryRetention retention;
    EXPECT_EQ(retention.rawSeconds, 30 * 86400);
    EXPECT_EQ(readKeepRawDays("7", retention), "");
    EXPECT_EQ(retention.rawSeconds, 7 * 86400);
    for (const char* wrong : {"0", "366", "7d", "", "-1"}) {
        EXPECT_EQ(readKeepRawDays(wrong, retention),
                  std::string("--keep-raw needs days from 1 to 365, not '") + wrong + "'");
        EXPECT_EQ(retention.rawSeconds, 7 * 86400);
    }
}
