// A query of the production history: 30 days of one field of one turbine,
// from a history of 30 days of 10 s rounds (259,200 rows a turbine), as
// `history --turbine 1 --fields power_w --from -30d` reads it.  The goal is
// 100 ms a query: the Time column beside goal_ms.  Beside it, for scale: the
// same rows rendered as the export's CSV lines, the same rows read into a
// table in memory (as plot reads them), and one field's points alone (as the
// web API's history reads them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "history/history_reader.h"
#include "history/history_records.h"
#include "history/history_row_stream.h"
#include "history/history_schema.h"
#include "history/history_table.h"
#include "history/history_writer.h"
#include "history/sqlite_database.h"

namespace {

constexpr int64_t kStart = 1797249600;  // 2026-12-14T12:00:00Z
constexpr int64_t kRounds = 30 * 86400 / 10;
constexpr double kGoalMs = 100;
constexpr int kTurbines = 3;
constexpr const char* kFields[] = {"ok", "inverter", "power_w", "rpm", "line1_v", "energy_wh"};

// The rows are made inside SQLite by one statement a series, in one
// transaction, as layout 1 kept them (a row a point): seconds rather than
// the minutes of 777,600 rounds written one by one, each synced.  The writer
// then opens the file and moves them into its own layout, as it does with a
// file an older turbinectl wrote; the program prints how long that took.
struct BenchHistory {
    std::string folder;
    std::string path;

    BenchHistory() {
        char name[] = "/tmp/turbinectl-history-bench-XXXXXX";
        folder = mkdtemp(name) ? name : "";
        path = folder + "/history.sqlite";
        fillVersionOne();
        const auto started = std::chrono::steady_clock::now();
        if (!HistoryWriter::open(path).writer) std::abort();
        const double migrateS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        SqliteDatabase::Opening opened =
            SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
        if (!opened.database) std::abort();
        SqliteDatabase& db = *opened.database;
        // A month the monitor wrote sits in the database file, its write-ahead
        // log long since checkpointed; one transaction of it would otherwise
        // be read back out of the log, page by page.
        if (!db.execute("PRAGMA wal_checkpoint(TRUNCATE)")) std::abort();
        // And on disk: the kernel writing the file back while the first
        // benchmark runs would be timed with it.
        ::sync();
        // Once, before the first benchmark's figures: what the month is.
        const auto pages = [&](const char* pragma) {
            const SqlValue n = db.single(pragma);
            return static_cast<double>(std::holds_alternative<int64_t>(n) ? std::get<int64_t>(n)
                                                                          : 0);
        };
        const double pageMb = pages("PRAGMA page_size") / 1e6;
        std::fprintf(stderr,
                     "history: %d turbines x %zu fields x %lld rounds; moved into blocks in "
                     "%.2f s; %.1f MB in use (%.1f MB free pages left by the move)\n",
                     kTurbines, std::size(kFields), static_cast<long long>(kRounds), migrateS,
                     (pages("PRAGMA page_count") - pages("PRAGMA freelist_count")) * pageMb,
                     pages("PRAGMA freelist_count") * pageMb);
    }
    ~BenchHistory() { std::filesystem::remove_all(folder); }

    void fillVersionOne() const {
        SqliteDatabase::Opening opened =
            SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
        if (!opened.database) std::abort();
        SqliteDatabase& db = *opened.database;
        if (!migrateHistorySchema(db, historySchemaSteps().first(1)).ready) std::abort();
        SqliteStatement addSeries =
            db.prepare("INSERT INTO series (device, field) VALUES (?1, ?2)");
        SqliteStatement lastSeries = db.prepare("SELECT max(id) FROM series");
        SqliteStatement fill = db.prepare(
            "WITH RECURSIVE round(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM round WHERE i + 1 < "
            "?2) "
            "INSERT INTO raw (series, time, value) SELECT ?1, ?3 + 10 * i, ?4 + i % 97 FROM round");
        if (!addSeries.prepared() || !lastSeries.prepared() || !fill.prepared()) std::abort();
        db.execute("BEGIN");
        for (int k = 1; k <= kTurbines; ++k) {
            for (const char* field : kFields) {
                addSeries.bind(1, std::to_string(k));
                addSeries.bind(2, std::string(field));
                if (!addSeries.run()) std::abort();
                lastSeries.step();
                const int64_t series = lastSeries.integer(0);
                lastSeries.reset();
                fill.bind(1, series);
                fill.bind(2, kRounds);
                fill.bind(3, kStart);
                fill.bind(4, int64_t{100 * k});
                if (!fill.run()) std::abort();
            }
        }
        if (!db.execute("COMMIT")) std::abort();
    }
};

// Built once, by the first benchmark that runs, for all of them.
const BenchHistory& benchHistory() {
    static const BenchHistory history;
    return history;
}

// A reader of the month; null, with the benchmark skipped, when it cannot be
// opened.
std::unique_ptr<HistoryReader> openMonth(benchmark::State& state) {
    HistoryReader::Opening opening = HistoryReader::open(benchHistory().path);
    if (!opening.reader) state.SkipWithError(opening.reason.c_str());
    return std::move(opening.reader);
}

HistoryQuery monthOfPower() {
    return HistoryQuery{.from = kStart + kRounds * 10 - 30 * 86400,
                        .to = kStart + kRounds * 10,
                        .device = std::string("1"),
                        .fields = {std::string("power_w")}};
}

// The export's rows, one by one, each handed to `use`.
template <typename Use>
void readRows(benchmark::State& state, Use use) {
    const std::unique_ptr<HistoryReader> reader = openMonth(state);
    if (!reader) return;
    size_t rows = 0;
    for (auto _ : state) {
        HistoryRowStream::Opening stream = HistoryRowStream::open(*reader, monthOfPower());
        if (!stream.stream) {
            state.SkipWithError(stream.fault.c_str());
            return;
        }
        HistoryRowStream::Row row;
        rows = 0;
        while (stream.stream->next(row)) {
            use(row);
            ++rows;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_HistoryQueryOneFieldThirtyDays(benchmark::State& state) {
    readRows(state, [](const HistoryRowStream::Row& row) { benchmark::DoNotOptimize(row); });
    state.counters["goal_ms"] = kGoalMs;
}
BENCHMARK(BM_HistoryQueryOneFieldThirtyDays)->Unit(benchmark::kMillisecond);

void BM_HistoryCsvOneFieldThirtyDays(benchmark::State& state) {
    std::string text;
    readRows(state, [&](const HistoryRowStream::Row& row) {
        text.clear();
        appendHistoryCsvRow(text, row);
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_HistoryCsvOneFieldThirtyDays)->Unit(benchmark::kMillisecond);

void BM_HistoryTableOneFieldThirtyDays(benchmark::State& state) {
    const std::unique_ptr<HistoryReader> reader = openMonth(state);
    if (!reader) return;
    for (auto _ : state) benchmark::DoNotOptimize(readHistoryTable(*reader, monthOfPower()));
}
BENCHMARK(BM_HistoryTableOneFieldThirtyDays)->Unit(benchmark::kMillisecond);

// The part SQLite does: one field's points of the month, without the table.
void BM_HistoryPointsOneFieldThirtyDays(benchmark::State& state) {
    const std::unique_ptr<HistoryReader> reader = openMonth(state);
    if (!reader) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader->rawPoints("1", "power_w", INT64_MIN, INT64_MAX));
}
BENCHMARK(BM_HistoryPointsOneFieldThirtyDays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
