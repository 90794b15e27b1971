// watch --csv on a disk that fills: the file keeps whole rows only, and a
// file a earlier run left with a cut row is repaired before the next append.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/csv_reader.h"
#include "support/program_runner.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every record has the header's number of fields, and the text ends a row.
void expectWholeRows(const std::string& text, size_t rows) {
    const CsvText csv = readCsvText(text);
    ASSERT_EQ(csv.outcome, CsvText::Outcome::Read);
    ASSERT_EQ(csv.records.size(), rows) << text;
    for (const CsvRecord& record : csv.records) {
        EXPECT_EQ(record.fields.size(), csv.records[0].fields.size()) << "line " << record.line;
    }
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

std::vector<std::string> watchOnce(const std::string& csv) {
    return {"-D", "sim", "watch", "--count", "1", "--csv", csv};
}

TEST(CsvRowsEndToEnd, ARowThatDoesNotFitIsTakenBackAndTheWatchFails) {
    const std::string csv = writeTempFile("full-disk.csv", "");
    ASSERT_EQ(runTurbinectl(watchOnce(csv)).status, 0);
    const std::string before = fileText(csv);
    expectWholeRows(before, 2);

    // The file size limit stands in for a full disk: the program inherits it
    // and SIGXFSZ ignored, so its write is cut short and then refused.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = before.size() + 40;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    const RunResult full = runTurbinectl(watchOnce(csv));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(full.status, 2) << full.err;
    EXPECT_TRUE(contains(
        full.err, "turbinectl: writing " + csv + " failed (File too large); watch stopped\n"))
        << full.err;
    EXPECT_EQ(fileText(csv), before);

    const RunResult next = runTurbinectl(watchOnce(csv));
    EXPECT_EQ(next.status, 0) << next.err;
    expectWholeRows(fileText(csv), 3);
}

TEST(CsvRowsEndToEnd, ACutLastRowIsRemovedBeforeTheNextRun) {
    const std::string csv = writeTempFile("cut-row.csv", "");
    ASSERT_EQ(runTurbinectl(watchOnce(csv)).status, 0);
    std::string text = fileText(csv);
    // What a run cut short on a full disk left: a row without its end.
    const std::string cut = text.substr(text.find("\r\n") + 2, 30);
    writeTempFile("cut-row.csv", text + cut);

    const RunResult r = runTurbinectl(watchOnce(csv));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "turbinectl: " + csv +
                                    " ended in a cut row (30 bytes after its "
                                    "last line end); removed it before appending\n"))
        << r.err;
    expectWholeRows(fileText(csv), 3);

    // plot reads the repaired file.
    const RunResult plot = runTurbinectl({"plot", csv, "-o", csv + ".png"});
    EXPECT_EQ(plot.status, 0) << plot.err;
}

}  // namespace
