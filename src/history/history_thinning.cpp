#include "history/history_thinning.h"

HistoryThinning::HistoryThinning(SqliteDatabase& database, HistoryRetention retention)
    : database(database), retention(retention) {
    listSeries = database.prepare("SELECT device, id FROM series ORDER BY device, id");
    // The LIMIT bounds the work: the oldest rows of one series, at most ?3.
    deleteRaw = database.prepare(
        "DELETE FROM raw WHERE series = ?1 AND time IN "
        "(SELECT time FROM raw WHERE series = ?1 AND time < ?2 ORDER BY time LIMIT ?3)");
    deleteMinutes = database.prepare(
        "DELETE FROM minute WHERE series = ?1 AND time IN "
        "(SELECT time FROM minute WHERE series = ?1 AND time < ?2 ORDER BY time LIMIT ?3)");
}

bool HistoryThinning::prepared() const {
    return listSeries.prepared() && deleteRaw.prepared() && deleteMinutes.prepared();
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

bool HistoryThinning::thinSeries(SqliteStatement& statement, int64_t series, int64_t before) {
    statement.bind(1, series);
    statement.bind(2, before);
    statement.bind(3, kRowsPerSeries);
    return statement.run();
}

bool HistoryThinning::thin(int64_t now) {
    const size_t visits = std::min(kDevicesPerRound, devices.size());
    for (size_t i = 0; i < visits; ++i) {
        const DeviceSeries& device = devices[nextDevice];
        nextDevice = (nextDevice + 1) % devices.size();
        for (const int64_t series : device.series) {
            if (!thinSeries(deleteRaw, series, now - retention.rawSeconds) ||
                !thinSeries(deleteMinutes, series, now - retention.minuteSeconds))
                return false;
        }
    }
    return true;
}
