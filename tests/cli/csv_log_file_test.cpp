#include "cli/csv_log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/file_size_limit.h"
#include "support/program_runner.h"

namespace {

const std::string kHeader = "host_time,turbine,ok\r\n";
const std::string kRow = "2026-12-14T12:00:00Z,1,1\r\n";

TEST(CsvLogFile, ARowThatDoesNotFitIsTakenBackWhole) {
    const std::string path = writeTempFile("full.csv", "");
    CsvLogFile file = openCsvLogFile(path.c_str(), kHeader);
    ASSERT_EQ(file.outcome, CsvLogFile::Outcome::Opened);
    ASSERT_TRUE(appendCsvRow(file, kRow));
    {
        // Room for half a row: the write is cut, then refused.
        FileSizeLimit limit(kHeader.size() + kRow.size() + kRow.size() / 2);
        EXPECT_FALSE(appendCsvRow(file, kRow));
        EXPECT_EQ(file.error, EFBIG);
    }
    closeCsvLogFile(file);
    EXPECT_EQ(fileText(path), kHeader + kRow);

    // A later run appends after the last whole row.
    file = openCsvLogFile(path.c_str(), kHeader);
    ASSERT_EQ(file.outcome, CsvLogFile::Outcome::Opened);
    EXPECT_TRUE(appendCsvRow(file, kRow));
    closeCsvLogFile(file);
    EXPECT_EQ(fileText(path), kHeader + kRow + kRow);
}

TEST(CsvLogFile, AHeaderThatDoesNotFitLeavesNoFileContents) {
    const std::string path = writeTempFile("full-header.csv", "");
    CsvLogFile file;
    {
        FileSizeLimit limit(kHeader.size() / 2);
        file = openCsvLogFile(path.c_str(), kHeader);
    }
    EXPECT_EQ(file.outcome, CsvLogFile::Outcome::Unopened);
    EXPECT_EQ(file.error, EFBIG);
    EXPECT_EQ(fileText(path), "");
}

// A file an earlier run left with a cut last row (written before rows were
// taken back, or cut by a power loss) is repaired before the first append,
// and standard error says so once.
TEST(CsvLogFile, ACutLastRowIsRemovedBeforeAppending) {
    struct Case {
        std::string contents;
        std::string after;  // after opening and appending kRow
        std::string said;
    };
    const Case cases[] = {
        {kHeader + kRow + "2026-12-14T12:00:10Z,1,", kHeader + kRow + kRow, "23 bytes"},
        {kHeader + kRow + "2026-12-14T12:00:10Z,1,1\r", kHeader + kRow + kRow, "25 bytes"},
        {kHeader + kRow, kHeader + kRow + kRow, ""},
        // The header without its line end: written again, whole.
        {"host_time,turbine,ok", kHeader + kRow, "20 bytes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = writeTempFile("cut-" + std::to_string(n++) + ".csv", c.contents);
        testing::internal::CaptureStderr();
        CsvLogFile file = openCsvLogFile(path.c_str(), kHeader);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(file.outcome, CsvLogFile::Outcome::Opened) << c.contents;
        EXPECT_TRUE(appendCsvRow(file, kRow));
        closeCsvLogFile(file);
        EXPECT_EQ(fileText(path), c.after) << c.contents;
        if (c.said.empty()) {
            EXPECT_EQ(err, "") << c.contents;
        } else {
            EXPECT_EQ(err, "turbinectl: " + path + " ended in a cut row (" + c.said +
                               " after its last line end); removed it before appending\n")
                << c.contents;
        }
    }
}

TEST(CsvLogFile, AnotherHeaderIsStillRefusedUntouched) {
    const std::string contents = "time,other\r\n1,2";
    const std::string path = writeTempFile("other.csv", contents);
    CsvLogFile file = openCsvLogFile(path.c_str(), kHeader);
    EXPECT_EQ(file.outcome, CsvLogFile::Outcome::OtherHeader);
    EXPECT_EQ(fileText(path), contents);
}

}  // namespace
