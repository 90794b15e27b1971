#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "history/history_round.h"
#include "history/history_table.h"
#include "history/history_writer.h"
#include "support/program_runner.h"

// 2026-12-14T12:00:00Z: the rounds of the tests start here.
inline constexpr int64_t kNoon = 1797249600;

// A fresh folder of its own for each test, under the test's temporary folder.
inline std::string freshHistoryFolder(const std::string& name) {
    const std::string marker = writeTempFile(name + ".folder", "");
    const std::string folder = marker.substr(0, marker.rfind('/')) + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline HistoryRow turbineRow(int k, int64_t power, double volts, const std::string& state) {
    return HistoryRow{std::to_string(k),
                      true,
                      "",
                      {{"inverter", int64_t{100 + k}},
                       {"state", state},
                       {"power_w", power},
                       {"line1_v", volts},
                       {"time_utc", nullptr}}};
}

inline HistoryRow failedRow(int k, const std::string& reason) {
    return HistoryRow{std::to_string(k), false, reason, {}};
}

inline std::unique_ptr<HistoryWriter> openWriter(const std::string& path,
                                                 HistoryRetention retention = {}) {
    HistoryWriter::Opening opening = HistoryWriter::open(path, retention);
    EXPECT_TRUE(opening.writer) << opening.reason;
    return std::move(opening.writer);
}

inline std::unique_ptr<HistoryReader> openReader(const std::string& path) {
    HistoryReader::Opening opening = HistoryReader::open(path);
    EXPECT_TRUE(opening.reader) << opening.reason;
    return std::move(opening.reader);
}
