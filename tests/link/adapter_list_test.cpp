#include "link/adapter_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "link/port_factory.h"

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

TEST(AdapterList, NoSuchAdapterNumber) {
    char path[64];
    EXPECT_FALSE(adapterPath(-1, path, sizeof path));
    EXPECT_FALSE(adapterPath(1000, path, sizeof path));
}

}  // namespace
