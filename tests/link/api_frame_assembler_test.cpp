#include "link/api_frame_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_test_state.h"
#include "radio_module_player.h"
#include "support/hex_bytes.h"

namespace {

class ApiFrameAssemblerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        assembler.setUpper(&top);
        assembler.switchUpper();
        top.received.clear();
    }

    // Feeds the wire bytes cut at the given offsets and returns the delivered
    // frame data as hex, one entry per frame, plus standard error.
    std::vector<std::string> feed(const std::vector<uint8_t>& wire, std::vector<size_t> cuts,
                                  std::string* errors = nullptr) {
        testing::internal::CaptureStderr();
        size_t from = 0;
        cuts.push_back(wire.size());
        for (size_t cut : cuts) {
            assembler.receive(ByteView(wire.data() + from, static_cast<uint32_t>(cut - from)));
            from = cut;
        }
        std::fflush(stderr);
        std::string err = testing::internal::GetCapturedStderr();
        if (errors) *errors = err;
        std::vector<std::string> frames;
        for (const auto& f : top.received) frames.push_back(hexString(f));
        return frames;
    }

    ApiFrameAssembler assembler;
    RecordingLayer top;
};

TEST_F(ApiFrameAssemblerTest, DeliversFramesWhateverTheChunking) {
    const auto wire = joined({bytes("01 02 ff"), wireFrame("8a 00"), bytes("33"),
                              wireFrame("90 00 13 a2 00 40 00 01 01 10 01 01 7e 7e")});
    const std::vector<std::string> expected{"8a 00", "90 00 13 a2 00 40 00 01 01 10 01 01 7e 7e"};
    const std::vector<std::vector<size_t>> chunkings{
        {},                     // everything in one chunk
        {4},                    // the start of the second frame's noise in the first chunk
        {1, 2, 3, 4, 5, 6, 7},  // byte by byte through the first frame
        {9, 10, 11, 20},        // header of the second frame split
        {wire.size() - 1},      // the last checksum byte alone
    };
    for (const auto& cuts : chunkings) {
        SetUp();
        std::string errors;
        EXPECT_EQ(feed(wire, cuts, &errors), expected) << cuts.size() << " cuts";
        EXPECT_EQ(errors, "");
    }
}

TEST_F(ApiFrameAssemblerTest, FrameIsDeliveredOnlyWhenItsLastByteArrives) {
    const auto wire = wireFrame("88 01 4e 49 00");
    assembler.receive(ByteView(wire.data(), static_cast<uint32_t>(wire.size() - 1)));
    EXPECT_TRUE(top.received.empty());
    assembler.receive(ByteView(wire.data() + wire.size() - 1, 1));
    ASSERT_EQ(top.received.size(), 1u);
    EXPECT_EQ(hexString(top.received[0]), "88 01 4e 49 00");
}

TEST_F(ApiFrameAssemblerTest, BadChecksumIsReportedAndTheNextFrameIsReceived) {
    auto bad = wireFrame("8a 01");
    bad.back() ^= 0x01;
    std::string errors;
    EXPECT_EQ(feed(joined({bad, wireFrame("8a 02")}), {}, &errors),
              std::vector<std::string>{"8a 02"});
    EXPECT_EQ(errors, "zb checksum failed.\n");
}

TEST_F(ApiFrameAssemblerTest, ZeroLengthHeaderIsDroppedAndTheHuntGoesOn) {
    // 7E 00 00 describes no frame; its would-be checksum FF is noise.
    std::string errors;
    EXPECT_EQ(feed(joined({bytes("7e 00 00 ff"), wireFrame("8a 03")}), {3}, &errors),
              std::vector<std::string>{"8a 03"});
    EXPECT_EQ(errors, "");
}

TEST_F(ApiFrameAssemblerTest, LengthsBeyondTheLongestFrameOfTheModuleAreNoise) {
    // A receive packet with 72 data bytes has 84 bytes of frame data: the
    // longest frame the module sends.  Anything longer is dropped unread and
    // the frame behind it still arrives, with no checksum complaint.
    struct Case {
        size_t frameData;
        bool taken;
    };
    const Case cases[] = {{84, true}, {85, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        SetUp();
        std::vector<uint8_t> body(c.frameData, 0x41);
        body[0] = 0x90;
        const auto wire = joined({wireFrame(body), wireFrame("8a 04")});
        std::vector<size_t> cuts;
        for (size_t at = 512; at < wire.size(); at += 512) cuts.push_back(at);
        std::string errors;
        const auto frames = feed(wire, cuts, &errors);
        ASSERT_EQ(frames.size(), c.taken ? 2u : 1u) << c.frameData;
        if (c.taken) {
            EXPECT_EQ(top.received[0], body);
        }
        EXPECT_EQ(frames.back(), "8a 04") << c.frameData;
        EXPECT_EQ(errors, "") << c.frameData;
    }
}

TEST_F(ApiFrameAssemblerTest, NoiseHeaderIsDroppedAndTheFrameAfterItIsReceived) {
    // Each noise run starts with 7E and announces a length no frame has; the
    // last two hide the real frame's 7E inside the header they form.
    const std::vector<std::string> noises = {"7e ff ff", "7e 00 55", "7e", "7e 01"};
    for (const std::string& noise : noises) {
        const auto wire = joined({bytes(noise), wireFrame("8a 07")});
        std::vector<size_t> everyByte;
        for (size_t at = 1; at < wire.size(); ++at) everyByte.push_back(at);
        for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, everyByte}) {
            SetUp();
            std::string errors;
            EXPECT_EQ(feed(wire, cuts, &errors), std::vector<std::string>{"8a 07"})
                << noise << ", " << cuts.size() << " cuts";
            EXPECT_EQ(errors, "") << noise;
        }
    }
}

TEST_F(ApiFrameAssemblerTest, ResetDropsAPartialFrame) {
    const auto wire = wireFrame("8a 05");
    assembler.receive(ByteView(wire.data(), 3));
    assembler.reset();
    EXPECT_EQ(feed(joined({bytes("8a 05 70"), wireFrame("8a 06")}), {}),
              std::vector<std::string>{"8a 06"});
}

}  // namespace
