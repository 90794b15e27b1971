#include "link/adapter_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "link/port_factory.h"
#include "support/pseudo_terminal.h"

namespace {

std::string makeFolder() {
    char pattern[] = "/tmp/adapters-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

void touch(const std::string& path) {
    std::ofstream(path).put('\n');
}

TEST(AdapterList, ByIdEntriesInNameOrderWhenThatFolderExists) {
    const std::string root = makeFolder();
    ASSERT_FALSE(root.empty());
    const std::string byId = root + "/by-id";
    ASSERT_EQ(mkdir(byId.c_str(), 0755), 0);
    for (const char* name : {"usb-FTDI_FT231X_B-if00-port0", "usb-FTDI_FT231X_A-if00-port0"}) {
        touch(byId + "/" + name);
    }
    touch(root + "/ttyUSB0");  // ignored while by-id exists
    EXPECT_EQ(listAdapters(byId.c_str(), root.c_str()),
              (std::vector<std::string>{byId + "/usb-FTDI_FT231X_A-if00-port0",
                                        byId + "/usb-FTDI_FT231X_B-if00-port0"}));
}

TEST(AdapterList, WithoutByIdUsbThenAcmDevicesByNumber) {
    const std::string root = makeFolder();
    ASSERT_FALSE(root.empty());
    for (const char* name :
         {"ttyUSB10", "ttyACM0", "ttyUSB2", "ttyS0", "ttyUSBx", "ttyUSB", "tty"}) {
        touch(root + "/" + name);
    }
    EXPECT_EQ(listAdapters((root + "/by-id").c_str(), root.c_str()),
              (std::vector<std::string>{root + "/ttyUSB2", root + "/ttyUSB10", root + "/ttyACM0"}));
}

// A by-id folder as udev keeps it: links named by maker and serial number,
// pointing at the device nodes.  A pseudo-terminal stands in for the adapter.
TEST(AdapterList, AnAdapterPathBecomesTheByIdLinkOfItsDevice) {
    const std::string root = makeFolder();
    ASSERT_FALSE(root.empty());
    const std::string byId = root + "/by-id";
    ASSERT_EQ(mkdir(byId.c_str(), 0755), 0);
    PseudoTerminal adapter;
    PseudoTerminal another;
    ASSERT_TRUE(adapter.ok() && another.ok());
    const std::string mine = byId + "/usb-FTDI_FT231X_B-if00-port0";
    const std::string theirs = byId + "/usb-FTDI_FT231X_A-if00-port0";
    ASSERT_EQ(symlink(adapter.slavePath().c_str(), mine.c_str()), 0);
    ASSERT_EQ(symlink(another.slavePath().c_str(), theirs.c_str()), 0);
    ASSERT_EQ(symlink((root + "/nothing").c_str(), (byId + "/usb-gone-if00").c_str()), 0);
    touch(root + "/plain-file");

    struct Case {
        std::string given;
        std::string resolved;
    };
    const Case cases[] = {
        {adapter.slavePath(), mine},                   // the device node itself
        {another.slavePath(), theirs},                 // another adapter, its own link
        {mine, mine},                                  // a by-id name already
        {"/dev/null", "/dev/null"},                    // a device with no link
        {root + "/plain-file", root + "/plain-file"},  // no device at all
        {root + "/missing", root + "/missing"},
    };
    for (const Case& c : cases) EXPECT_EQ(byIdNameOf(c.given, byId.c_str()), c.resolved) << c.given;
    // Without the folder every path stays as given.
    EXPECT_EQ(byIdNameOf(adapter.slavePath(), (root + "/none").c_str()), adapter.slavePath());
}

TEST(AdapterList, NoSuchAdapterNumber) {
    char path[64];
    EXPECT_FALSE(adapterPath(-1, path, sizeof path));
    EXPECT_FALSE(adapterPath(1000, path, sizeof path));
}

}  // namespace
