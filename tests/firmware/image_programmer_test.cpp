#include "firmware/image_programmer.h"

#include <string>
#include <vector>

#include "bootloader_model.h"
#include "firmware_fixture.h"

namespace {

struct VectorSource : ImageSource {
    explicit VectorSource(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    ByteView image() override {
        return ByteView(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Left public so that a test can compare the flash with the image it sent.
    std::vector<uint8_t> bytes;
};

struct RecordingListener : ProgrammingListener {
    void onStart(int code) override { events.push_back("start " + std::to_string(code)); }
    void onFailure(int code) override { events.push_back("failure " + std::to_string(code)); }
    void onPageCount(int pages) override { events.push_back("pages " + std::to_string(pages)); }
    void onPageStored(int count) override { events.push_back("stored " + std::to_string(count)); }
    std::vector<std::string> events;
};

// Distinct bytes on every page so a page in the wrong place shows.
std::vector<uint8_t> pagesOfData(uint32_t pages) {
    std::vector<uint8_t> out(pages * 512);
    // The i / 512 term tells pages apart: 512 * 7 is a multiple of 256, so i * 7 alone would
    // repeat on every page. Byte 0 is 0 on page 0 and 1 on page 1.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 512);
    return out;
}

// The image must hold page n in full; a shorter one has to be padded before it is passed in.
std::vector<uint8_t> pageOf(const std::vector<uint8_t>& image, uint32_t n) {
    return std::vector<uint8_t>(image.begin() + n * 512, image.begin() + (n + 1) * 512);
}

uint16_t crcOf(const std::vector<uint8_t>& bytes) {
    Crc16 crc;
    crc.update(ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return crc.value();
}

// One buffer write as requested: offset counts 16-bit words, while bytes is the length of the
// data.
struct Write {
    uint16_t offset;
    uint16_t bytes;
    bool operator==(const Write& o) const { return offset == o.offset && bytes == o.bytes; }
};

// Picks out the 0x8201 requests in order; the data length is the payload less the four bytes ahead
// of it.
std::vector<Write> writesIn(const std::vector<SeenRequest>& seen) {
    std::vector<Write> out;
    for (const SeenRequest& r : seen) {
        if (r.code == 0x8201)
            out.push_back({r.word(0), static_cast<uint16_t>(r.payload.size() - 4)});
    }
    return out;
}

// Lists the page numbers of the store requests as they were sent, so a store that the model
// refused is included.
std::vector<uint16_t> storedPages(const std::vector<SeenRequest>& seen) {
    std::vector<uint16_t> out;
    for (const SeenRequest& r : seen) {
        if (r.code == 0x8205) out.push_back(r.word(0));
    }
    return out;
}

}  // namespace

class ImageProgrammerTest : public FirmwareTest {
  protected:
    void startModel() {
        // The callback uses the fixture's own model; TearDown destroys the site, and the callback
        // with it, before the model goes.
        start([this](const SeenRequest& r) { return model.answer(r); });
    }
    BootloaderModel model;
    RecordingListener listener;
};

TEST_F(ImageProgrammerTest, SendsEachPageInChunksThenStoresIt) {
    startModel();
    VectorSource source(pagesOfData(3));
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    ASSERT_TRUE(programmer.send(128));

    const auto seen = requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].code, 0x8100);  // init first
    std::vector<Write> expectedWrites;
    for (int page = 0; page < 3; ++page) {
        for (uint16_t offset : {0, 64, 128, 192}) expectedWrites.push_back({offset, 128});
    }
    EXPECT_EQ(writesIn(seen), expectedWrites);
    EXPECT_EQ(storedPages(seen), (std::vector<uint16_t>{0, 1, 2}));
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(model.flash[n], pageOf(source.bytes, n)) << n;
    EXPECT_EQ(programmer.pagesSent(), 3u);
    EXPECT_EQ(programmer.imageCrc(), crcOf(source.bytes));
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"start 5", "pages 3", "stored 1", "stored 1", "stored 1"}));
}

TEST_F(ImageProgrammerTest, LastChunkOfAPageMayBeShorter) {
    startModel();
    VectorSource source(pagesOfData(2));
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    ASSERT_TRUE(programmer.send(500));

    const std::vector<Write> perPage = {{0, 500}, {250, 12}};
    std::vector<Write> expected = perPage;
    expected.insert(expected.end(), perPage.begin(), perPage.end());
    EXPECT_EQ(writesIn(requests()), expected);
    EXPECT_EQ(model.flash[1], pageOf(source.bytes, 1));
}

TEST_F(ImageProgrammerTest, PageWhoseBufferCrcDiffersIsSentAgain) {
    run.session.link.traceBits = kTraceReceived;  // also shows the page markers and the fault lines
    model.wrongCrcAnswers = 2;
    startModel();
    VectorSource source(pagesOfData(2));
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    bool sent = false;
    const std::string out = printedBy([&] { sent = programmer.send(256); });

    ASSERT_TRUE(sent);
    EXPECT_EQ(writesIn(requests()).size(), 2u * 3 + 2);  // page 0 three times, page 1 once
    EXPECT_EQ(storedPages(requests()), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(programmer.imageCrc(), crcOf(source.bytes));
    const uint16_t crc = crcOf(pageOf(source.bytes, 0));
    char fault[64];
    std::snprintf(fault, sizeof fault, "- fault buffer %04d vs %04d\n",
                  static_cast<uint16_t>(crc + 1), crc);
    size_t faults = 0;
    for (size_t at = out.find(fault); at != std::string::npos; at = out.find(fault, at + 1))
        ++faults;
    EXPECT_EQ(faults, 2u) << out;
    EXPECT_NE(out.find("----\n"), std::string::npos);
}

TEST_F(ImageProgrammerTest, ThreeMismatchesEndTheRunWithNothingStored) {
    model.wrongCrcAnswers = 3;
    startModel();
    VectorSource source(pagesOfData(2));
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    EXPECT_FALSE(programmer.send(128));

    EXPECT_TRUE(storedPages(requests()).empty());
    EXPECT_TRUE(model.flash.empty());
    EXPECT_EQ(programmer.pagesSent(), 0u);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"start 5", "pages 2", "failure 6"}));
}

TEST_F(ImageProgrammerTest, RefusedStoreEndsTheRun) {
    model.refuseStores = true;
    startModel();
    VectorSource source(pagesOfData(2));
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    EXPECT_FALSE(programmer.send(128));

    EXPECT_EQ(storedPages(requests()), (std::vector<uint16_t>{0}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"start 5", "pages 2", "failure 5"}));
}

TEST_F(ImageProgrammerTest, UnusableChunkSizesSendNothing) {
    startModel();
    VectorSource source(pagesOfData(1));
    for (uint32_t chunk : {0u, 1u, 3u, 513u, 514u, 0xFFFFFFFFu}) {
        ImageProgrammer programmer(run.session, run.target(), source, listener);
        EXPECT_FALSE(programmer.send(chunk)) << chunk;
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(ImageProgrammerTest, EmptyImageSucceedsAfterInit) {
    startModel();
    VectorSource source({});
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    EXPECT_TRUE(programmer.send(128));

    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].code, 0x8100);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"start 5", "pages 0"}));
}

// A source that ends inside a page: the page is completed with erased bytes,
// and the image CRC covers what the flash then holds.
TEST_F(ImageProgrammerTest, ShortLastPageIsPaddedWithErasedBytes) {
    startModel();
    std::vector<uint8_t> bytes = pagesOfData(2);
    bytes.resize(600);
    VectorSource source(bytes);
    ImageProgrammer programmer(run.session, run.target(), source, listener);

    ASSERT_TRUE(programmer.send(128));

    std::vector<uint8_t> padded = bytes;
    padded.resize(1024, 0xFF);
    EXPECT_EQ(programmer.pagesSent(), 2u);
    EXPECT_EQ(model.flash[1], pageOf(padded, 1));
    EXPECT_EQ(programmer.imageCrc(), crcOf(padded));
}
