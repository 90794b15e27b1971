#include "history/history_thinning.h"

HistoryThinning::HistoryThinning(SqliteDatabase& database, RawBlockStore& rawBlocks,
                                 HistoryRetention retention)
    : rawBlocks(rawBlocks), retention(retention) {
    listSeries = database.prepare("SELECT device, id FROM series ORDER BY device, id");
    // The LIMIT bounds the work: the oldest rows of one series, at most ?3.
    deleteMinutes = database.prepare(
        "DELETE FROM minute WHERE series = ?1 AND time IN "
        "(SELECT time FROM minute WHERE series = ?1 AND time < ?2 ORDER BY time LIMIT ?3)");
}

bool HistoryThinning::prepared() const {
    return listSeries.prepared() && deleteMinutes.prepared();
}

bool HistoryThinning::reloadSeries() {
    devices.clear();
    SqliteStatement::Step step;
    while ((step = listSeries.step()) == SqliteStatement::Step::Row) {
        const SqlValue device = listSeries.value(0);
        const std::string* name = std::get_if<std::string>(&device);
        const std::string text = name ? *name : "";
        if (devices.empty() || devices.back().device != text) devices.push_back({text, {}});
        devices.back().series.push_back(listSeries.integer(1));
    }
    listSeries.reset();
    if (nextDevice >= devices.size()) nextDevice = 0;
    return step == SqliteStatement::Step::Done;
}

bool HistoryThinning::thinMinutes(int64_t series, int64_t before) {
    deleteMinutes.bind(1, series);
    deleteMinutes.bind(2, before);
    deleteMinutes.bind(3, kRowsPerSeries);
    return deleteMinutes.run();
}

bool HistoryThinning::thin(int64_t now) {
    const size_t visits = std::min(kDevicesPerRound, devices.size());
    for (size_t i = 0; i < visits; ++i) {
        const DeviceSeries& device = devices[nextDevice];
        nextDevice = (nextDevice + 1) % devices.size();
        for (const int64_t series : device.series) {
            if (!rawBlocks.thin(series, now - retention.rawSeconds) ||
                !thinMinutes(series, now - retention.minuteSeconds))
                return false;
        }
    }
    return true;
}
