#include "firmware/application_info.h"

#include <ctime>

#include "bootloader_model.h"
#include "core/crc16.h"
#include "firmware_fixture.h"
#include "support/hex_bytes.h"

namespace {

// Status answer: state | bootloader word | ... | version at bytes 18-19 |
// ... | CRC at bytes 24-25.
FakeReply status(uint16_t state, uint16_t bootloaderWord, uint16_t version, uint16_t crc) {
    return FakeReply::words({state, bootloaderWord, 0, 0, 0, 0, 0, 0, 0, version, 0, 0, crc, 0});
}

std::vector<uint16_t> codesOf(const std::vector<SeenRequest>& seen) {
    std::vector<uint16_t> out;
    for (const SeenRequest& r : seen) out.push_back(r.code);
    return out;
}

}  // namespace

TEST(ApplicationInfoRecord, LaysOutTheSixteenBytes) {
    const ApplicationInfoRecord record = applicationInfoRecord(412, 0x123, 0xBEEF, 300, 0x01020304);
    // version 300 keeps its low 8 bits (44), the page count 0x123 its low 8 bits
    EXPECT_EQ(hexString(record.data(), 14), "9c 01 e8 03 2c 00 23 00 ef be 04 03 02 01");
    Crc16 crc;
    crc.update(ByteView(record.data(), 14));
    EXPECT_EQ(record[14], crc.value() & 0xFF);
    EXPECT_EQ(record[15], crc.value() >> 8);
}

using PresetApplicationInfo = FirmwareTest;

TEST_F(PresetApplicationInfo, WritesTheRecordIntoTheInformationPage) {
    BootloaderModel model;
    model.status = status(0x0C0F, 412, 7, 0x1111);
    start([&](const SeenRequest& r) { return model.answer(r); });
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));

    ASSERT_TRUE(presetApplicationInfo(run.session, run.target(), 3, 0xBEEF, 300).recorded());

    const auto seen = requests();
    EXPECT_EQ(codesOf(seen),
              (std::vector<uint16_t>{0x8108, 0x8100, 0x8202, 0x8201, 0x8204, 0x8205}));
    EXPECT_EQ(seen[0].service, 10);  // the addressed inverter answers the check
    EXPECT_EQ(hexString(seen[2].payload), "00 00 00 01 00 00");  // fill 256 words of 0
    EXPECT_EQ(seen[5].word(0), 0xFFFF);
    const std::vector<uint8_t>& page = model.flash[0xFFFF];
    ASSERT_EQ(page.size(), 512u);
    const uint32_t time = page[10] | (page[11] << 8) | (page[12] << 16) | (page[13] << 24);
    EXPECT_GE(time, before);
    const ApplicationInfoRecord expected = applicationInfoRecord(412, 3, 0xBEEF, 300, time);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), page.begin()));
    EXPECT_EQ(page[4], 44);
    EXPECT_TRUE(std::all_of(page.begin() + 16, page.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(PresetApplicationInfo, SameVersionAndCrcAlreadyRecordedSendsNothingMore) {
    start([](const SeenRequest&) { return status(0x0C0F, 412, 300, 0xBEEF); });
    EXPECT_TRUE(presetApplicationInfo(run.session, run.target(), 3, 0xBEEF, 300).recorded());
    EXPECT_EQ(codesOf(requests()), (std::vector<uint16_t>{0x8108}));
}

TEST_F(PresetApplicationInfo, RefusesWhatItCannotRecordSafely) {
    const struct {
        const char* what;
        FakeReply answer;
    } cases[] = {
        {"bootloader older than 406", status(0x0C0F, 405, 7, 0x1111)},
        {"application running", status(17, 412, 7, 0x1111)},
        {"status too short to judge", FakeReply::words({0x0C0F, 412, 0, 0})},
        {"no answer", FakeReply::none()},
    };
    for (const auto& c : cases) {
        const FakeReply answer = c.answer;
        start([answer](const SeenRequest&) { return answer; });
        EXPECT_FALSE(presetApplicationInfo(run.session, run.target(), 3, 0xBEEF, 300).recorded())
            << c.what;
        for (const SeenRequest& r : requests()) EXPECT_EQ(r.code, 0x8108) << c.what;
    }
}

TEST_F(PresetApplicationInfo, FailsAtTheFirstStepThatFails) {
    BootloaderModel model;
    model.status = status(0x0C0F, 412, 7, 0x1111);
    start([&](const SeenRequest& r) {
        if (r.code == 0x8201) return FakeReply::words({0, 0});  // the write is not taken
        return model.answer(r);
    });
    EXPECT_FALSE(presetApplicationInfo(run.session, run.target(), 3, 0xBEEF, 300).recorded());
    EXPECT_EQ(codesOf(requests()), (std::vector<uint16_t>{0x8108, 0x8100, 0x8202, 0x8201}));
}
