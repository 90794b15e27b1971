#include "cli/traffic_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/program_runner.h"

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The line and the record of one set of figures, each figure in its place:
// seven different values, so two that swapped places would show.
TEST(TrafficReport, TheLineAndTheRecordSayTheSameFigures) {
    const TrafficFigures figures{7, 6, 5, 4, 36, 2, 1};
    EXPECT_EQ(trafficReportLine(figures), "+zb=7,6;5,4,36;2,1\n");
    const Record record = trafficRecord(figures, 102);
    EXPECT_EQ(record.command, "traffic");
    EXPECT_EQ(record.turbine, 102u);
    EXPECT_EQ(record.fields, (NamedValues{{"tx_statuses", int64_t{7}},
                                          {"packets_received", int64_t{6}},
                                          {"retries", int64_t{5}},
                                          {"delivery_failures", int64_t{4}},
                                          {"last_delivery_status", int64_t{36}},
                                          {"discoveries", int64_t{2}},
                                          {"last_discovery_status", int64_t{1}}}));
}

TEST(TrafficLog, AppendsToAnExistingLogAndCreatesAMissingOne) {
    std::string log = writeTempFile("zb.log", "+zb=1,1;0,0,0;0,0\n");
    ASSERT_TRUE(appendToLog(log.c_str(), "+zb=2,2;0,0,0;0,0\n"));
    EXPECT_EQ(contentsOf(log), "+zb=1,1;0,0,0;0,0\n+zb=2,2;0,0,0;0,0\n");

    std::string fresh = folderOf(log) + "/fresh.log";
    unlink(fresh.c_str());
    ASSERT_TRUE(appendToLog(fresh.c_str(), "+zb=0,0;0,0,0;0,0\n"));
    EXPECT_EQ(contentsOf(fresh), "+zb=0,0;0,0,0;0,0\n");
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST(TrafficLog, RefusesAnythingButARegularFileAndSaysWhy) {
    const std::string victim = writeTempFile("victim.txt", "keep me\n");
    const std::string folder = folderOf(victim);
    const std::string link = folder + "/linked.log";
    const std::string readFifo = folder + "/read.fifo";
    const std::string lonelyFifo = folder + "/lonely.fifo";
    for (const std::string& path : {link, readFifo, lonelyFifo}) unlink(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(readFifo.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0644), 0);
    const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {link, "is a symbolic link, not a regular file"},
        // Someone reads this one, so even a blocking open returns at once.
        {readFifo, "is a FIFO, not a regular file"},
        // Nobody reads this one: a blocking open would wait for ever.
        {lonelyFifo, "is a FIFO, not a regular file"},
        {folder, "is a directory, not a regular file"},
        {"/nonexistent-folder/zb.log", "cannot be opened (No such file or directory)"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(appendToLog(c.path.c_str(), "+zb=9,9;9,9,9;9,9\n")) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "turbinectl: " + c.path + " " + c.why + ": the traffic report is not written\n");
    }
    EXPECT_EQ(contentsOf(victim), "keep me\n");
    char byte = 0;
    EXPECT_EQ(read(reader, &byte, 1), 0);  // end of input: nothing went into the FIFO
    close(reader);
}

}  // namespace
