#include "web/basic_auth.h"

#include <gtest/gtest.h>

namespace {

TEST(BasicAuth, TakesTheRightPasswordUnderAnyUserAndNothingElse) {
    // "site:pa:ss" and "x:pa:ss" carry the password "pa:ss".
    const struct {
        const char* header;
        bool accepted;
    } cases[] = {
        {"Basic c2l0ZTpwYTpzcw==", true},
        {"Basic eDpwYTpzcw==", true},
        {"Basic c2l0ZTpwYTpz", false},  // "site:pa:s"
        {"basic c2l0ZTpwYTpzcw==", false},
        {"Basic c2l0ZTpwYTpzcw=", false},
        {"Basic c2l0ZXBhc3M=", false},  // "sitepass": no colon
        {"Basic ", false},
        {"", false},
        {"Bearer c2l0ZTpwYTpzcw==", false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.header);
        EXPECT_EQ(basicAuthAccepts(one.header, "pa:ss"), one.accepted);
    }
    std::string bytes;
    EXPECT_TRUE(decodeBase64("YWI=", bytes));
    EXPECT_EQ(bytes, "ab");
    EXPECT_FALSE(decodeBase64("Y=Ix", bytes));
}

}  // namespace
