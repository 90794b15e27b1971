#include "core/firmware_constants.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

namespace {

const char* const kVariables[] = {
    "TURBINECTL_SECURITY_MASK",    "TURBINECTL_STALL_GUARD",        "TURBINECTL_SITEKEY_GUARD",
    "TURBINECTL_SITEKEY_FACTOR",   "TURBINECTL_SP_DEFAULT_GUARD",   "TURBINECTL_SP_RECORD_GUARD",
    "TURBINECTL_BOOT_ENTRY_GUARD", "TURBINECTL_BOOT_ENTRY_CONFIRM", "TURBINECTL_BOOT_EXIT_CONFIRM",
    "TURBINECTL_HALT_RESET_GUARD",
};

bool sameConstants(const FirmwareConstants& a, const FirmwareConstants& b) {
    return a.securityMask == b.securityMask && a.stallGuard == b.stallGuard &&
           a.siteKeyGuard == b.siteKeyGuard && a.siteKeyFactor == b.siteKeyFactor &&
           a.spDefaultGuard == b.spDefaultGuard && a.spRecordGuard == b.spRecordGuard &&
           a.bootEntryGuard == b.bootEntryGuard && a.bootEntryConfirm == b.bootEntryConfirm &&
           a.bootExitConfirm == b.bootExitConfirm && a.haltResetGuard[0] == b.haltResetGuard[0] &&
           a.haltResetGuard[1] == b.haltResetGuard[1];
}

// Every test starts and ends with no override in the environment and the
// defaults loaded.
class FirmwareConstantsTest : public testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* name : kVariables) unsetenv(name);
    }
    char message[256] = "";
    FirmwareConstants loaded = defaultFirmwareConstants();
};

TEST_F(FirmwareConstantsTest, WithoutOverridesTheDefaultsStay) {
    loaded.stallGuard = 0x5555;  // whatever was there: the defaults replace it
    ASSERT_TRUE(loadFirmwareConstants(loaded, message, sizeof message));
    EXPECT_TRUE(sameConstants(loaded, defaultFirmwareConstants()));
}

TEST_F(FirmwareConstantsTest, OverridesAreReadInEveryNumberBase) {
    setenv("TURBINECTL_SECURITY_MASK", "0x1234", 1);
    setenv("TURBINECTL_STALL_GUARD", " 4660 ", 1);  // blanks around the number are allowed
    setenv("TURBINECTL_SITEKEY_FACTOR", "0xFEDCBA98", 1);
    setenv("TURBINECTL_BOOT_EXIT_CONFIRM", "017", 1);
    setenv("TURBINECTL_HALT_RESET_GUARD", "0x0102, 515", 1);
    ASSERT_TRUE(loadFirmwareConstants(loaded, message, sizeof message)) << message;

    FirmwareConstants expected = defaultFirmwareConstants();
    expected.securityMask = 0x1234;
    expected.stallGuard = 4660;
    expected.siteKeyFactor = 0xFEDCBA98u;
    expected.bootExitConfirm = 15;
    expected.haltResetGuard[0] = 0x0102;
    expected.haltResetGuard[1] = 515;
    EXPECT_TRUE(sameConstants(loaded, expected));
}

TEST_F(FirmwareConstantsTest, AMalformedValueIsRefusedByNameWithoutItsValue) {
    struct Case {
        const char* name;
        const char* value;
        const char* telltale;  // a part of the value that the message must not show
    };
    const Case cases[] = {
        {"TURBINECTL_SECURITY_MASK", "0x1F2E3Dq", "1F2E"},      // trailing garbage
        {"TURBINECTL_SP_RECORD_GUARD", "70001", "70001"},       // above 16 bits
        {"TURBINECTL_BOOT_ENTRY_GUARD", "-4242", "4242"},       // signed
        {"TURBINECTL_SITEKEY_FACTOR", "98765432109", "98765"},  // above 32 bits
        {"TURBINECTL_SITEKEY_GUARD", "", nullptr},
        {"TURBINECTL_HALT_RESET_GUARD", "4321", "4321"},  // one number only
        {"TURBINECTL_HALT_RESET_GUARD", "4321,8765x", "8765"},
        {"TURBINECTL_HALT_RESET_GUARD", "4321;8765", "4321"},
    };
    for (const Case& c : cases) {
        clear();
        // A valid override of another variable must not survive a refusal.
        setenv("TURBINECTL_BOOT_ENTRY_CONFIRM", "0x77", 1);
        setenv(c.name, c.value, 1);
        message[0] = 0;
        FirmwareConstants kept = defaultFirmwareConstants();
        kept.stallGuard = 0x5555;
        EXPECT_FALSE(loadFirmwareConstants(kept, message, sizeof message))
            << c.name << "=" << c.value;
        std::string text = message;
        EXPECT_NE(text.find(c.name), std::string::npos) << text;
        if (c.telltale) {
            EXPECT_EQ(text.find(c.telltale), std::string::npos) << text;
        }
        // Nothing of a refused load reaches the constants.
        FirmwareConstants untouched = defaultFirmwareConstants();
        untouched.stallGuard = 0x5555;
        EXPECT_TRUE(sameConstants(kept, untouched)) << c.name;
    }
}

TEST_F(FirmwareConstantsTest, ASmallMessageBufferIsNeverOverrun) {
    setenv("TURBINECTL_STALL_GUARD", "x", 1);
    char small[8];
    std::memset(small, 'Q', sizeof small);
    EXPECT_FALSE(loadFirmwareConstants(loaded, small, 6));
    EXPECT_EQ(std::strlen(small), 5u);
    EXPECT_EQ(small[6], 'Q');
}

}  // namespace
