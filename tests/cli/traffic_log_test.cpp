#include "cli/traffic_log.h"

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

TEST(TrafficLog, RefusesASymbolicLinkAndAnUnreachableFolder) {
    std::string victim = writeTempFile("victim.txt", "keep me\n");
    std::string link = folderOf(victim) + "/linked.log";
    unlink(link.c_str());
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(appendToLog(link.c_str(), "+zb=9,9;9,9,9;9,9\n"));
    EXPECT_EQ(contentsOf(victim), "keep me\n");

    EXPECT_FALSE(appendToLog("/nonexistent-folder/zb.log", "+zb=0,0;0,0,0;0,0\n"));
}

}  // namespace
