#include "firmware/coff_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "coff_writer.h"

namespace {

struct Loaded {
    std::unique_ptr<CoffImage> image;
    CoffProblem problem = CoffProblem::None;
};

Loaded load(const std::vector<uint8_t>& file, const std::string& name = "image.out") {
    Loaded out;
    out.image.reset(CoffImage::open(writeCoffFile(name, file).c_str(), &out.problem));
    return out;
}

// The same bytes read through an in-memory file, as the fuzzer does.
Loaded loadFromMemory(std::vector<uint8_t> file) {
    Loaded out;
    if (file.empty()) file.push_back(0);  // fmemopen refuses a zero size
    FILE* f = fmemopen(file.data(), file.size(), "rb");
    out.image.reset(CoffImage::read(f, &out.problem));
    return out;
}

std::vector<uint8_t> imageBytes(CoffImage& image) {
    const ByteView v = image.image();
    return std::vector<uint8_t>(v.begin(), v.end());
}

bool allErased(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != 0xFF) return false;
    }
    return true;
}

}  // namespace

TEST(CoffImage, PlacesEachSectionAtItsWordAddressWithErasedGaps) {
    const auto first = sectionData(256, 0x1100);
    const auto second = sectionData(128, 0x2200);
    Loaded loaded = load(coffFile({{0x1000, first}, {0x1200, second}}));
    ASSERT_TRUE(loaded.image) << coffProblemText(loaded.problem);
    CoffImage& image = *loaded.image;

    EXPECT_EQ(image.base, 0x1000u);
    EXPECT_EQ(image.size, 1536u);
    EXPECT_EQ(image.pages, 3u);
    const auto bytes = imageBytes(image);
    ASSERT_EQ(bytes.size(), 1536u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
    EXPECT_TRUE(allErased(bytes, 512, 1024));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bytes.begin() + 1024));
    EXPECT_TRUE(allErased(bytes, 1280, 1536));
}

TEST(CoffImage, RoundsTheImageUpToWholePages) {
    const auto data = sectionData(300, 7);
    Loaded loaded = load(coffFile({{0x3000, data}}));
    ASSERT_TRUE(loaded.image);
    const auto bytes = imageBytes(*loaded.image);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(loaded.image->pages, 2u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin()));
    EXPECT_TRUE(allErased(bytes, 600, 1024));
}

TEST(CoffImage, LeavesOutSectionsThatAreNotLoadable) {
    const auto kept = sectionData(16, 0x4000);
    const struct {
        const char* what;
        CoffSection section;
    } cases[] = {
        {"below 0x1000", CoffSection(0x0800, sectionData(10, 1))},
        {"data memory page", CoffSection(0x1000, sectionData(10, 1), 1)},
        {"empty", CoffSection(0x1000, {})},
        {"negative address", CoffSection(-0x100, sectionData(10, 1))},
        {"ending at the flash", CoffSection(0x0F00, sectionData(0x100, 1))},
    };
    for (const auto& c : cases) {
        Loaded loaded = load(coffFile({c.section, {0x1100, kept}}));
        ASSERT_TRUE(loaded.image) << c.what;
        EXPECT_EQ(loaded.image->base, 0x1100u) << c.what;
        EXPECT_EQ(loaded.image->sections.size(), 1u) << c.what;
        const auto bytes = imageBytes(*loaded.image);
        ASSERT_EQ(bytes.size(), 512u) << c.what;
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bytes.begin())) << c.what;
        EXPECT_TRUE(allErased(bytes, kept.size(), 512)) << c.what;
    }
}

TEST(CoffImage, LaterSectionOverwritesEarlierWhereTheyOverlap) {
    const auto early = sectionData(8, 0x1000);
    const auto late = sectionData(4, 0xA000);
    Loaded loaded = load(coffFile({{0x1000, early}, {0x1002, late}}));
    ASSERT_TRUE(loaded.image);
    const auto bytes = imageBytes(*loaded.image);
    std::vector<uint8_t> expected(early);
    std::copy(late.begin(), late.end(), expected.begin() + 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
}

TEST(CoffImage, StaysUsableAfterTheFileIsClosed) {
    Loaded loaded = load(coffFile({{0x1000, sectionData(4, 9)}}));
    ASSERT_TRUE(loaded.image);
    ASSERT_NE(loaded.image->file, nullptr);
    const auto before = imageBytes(*loaded.image);
    loaded.image->close();
    EXPECT_EQ(loaded.image->file, nullptr);
    EXPECT_EQ(imageBytes(*loaded.image), before);
    loaded.image->close();  // a second close is harmless
}

TEST(CoffImage, RefusesFilesThatGiveNoSoundImage) {
    const auto good = coffFile({{0x1000, sectionData(16, 1)}});
    std::vector<uint8_t> truncatedTable(good.begin(), good.begin() + 50 + 20);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        CoffProblem problem;
    } cases[] = {
        {"other target ID (bytes 20-21 are 99 00)",
         coffFile({{0x1000, sectionData(16, 1)}}, 0x0099), CoffProblem::WrongTarget},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 21),
         CoffProblem::ShortHeader},
        {"empty file", {}, CoffProblem::ShortHeader},
        {"section header cut short", truncatedTable, CoffProblem::ShortSectionTable},
        {"raw data past the end of the file",
         coffFile({CoffSection(0x1000, sectionData(16, 1)).withDataAt(0x7FFFFF00)}),
         CoffProblem::SectionOutsideFile},
        {"size larger than the data in the file",
         coffFile({CoffSection(0x1000, sectionData(16, 1)).claimingWords(0x10000)}),
         CoffProblem::SectionOutsideFile},
        {"nothing loadable", coffFile({{0x0800, sectionData(16, 1)}}),
         CoffProblem::NoLoadableSection},
        {"no sections at all", coffFile({}), CoffProblem::NoLoadableSection},
        {"sections 2 GiB apart",
         coffFile({{0x1000, sectionData(1, 1)}, {0x7FFFFFF0, sectionData(1, 2)}}),
         CoffProblem::SectionBeyondFlash},
        {"one section of 3 Gwords",
         coffFile({CoffSection(0x1000, sectionData(1, 1)).claimingWords(0xC0000000u)}),
         CoffProblem::SectionBeyondFlash},
        {"one word past 4 MiB from the lowest section",
         coffFile({{0x1000, sectionData(1, 1)}, {0x1000 + 0x200000, sectionData(1, 2)}}),
         CoffProblem::SectionBeyondFlash},
        {"end wrapping past 2^32 words",
         coffFile({{0x1000, sectionData(256, 1)}, {-0x100, sectionData(0x200, 2)}}),
         CoffProblem::SectionWraps},
        {"negative address wrapping into word 5", coffFile({{-4, sectionData(10, 1)}}),
         CoffProblem::SectionWraps},
        {"starting below the flash and reaching into it",
         coffFile({{0x0F00, sectionData(0x101, 1)}}), CoffProblem::SectionBelowFlash},
    };
    for (const auto& c : cases) {
        Loaded loaded = load(c.file, "refused.out");
        EXPECT_FALSE(loaded.image) << c.what;
        EXPECT_EQ(loaded.problem, c.problem) << c.what << ": " << coffProblemText(loaded.problem);
    }
}

// A section that cannot lie wholly in the flash is named with its place in
// the table, its name and its word range, so the build can be put right.
TEST(CoffImage, RefusalNamesTheSectionAndItsWordRange) {
    const struct {
        std::vector<CoffSection> sections;
        std::string text;
    } cases[] = {
        {{{0x1000, sectionData(256, 1)}, {-0x100, sectionData(0x200, 2)}},
         "section 2 (.sec1) at words 0xffffff00-0x1000000ff wraps past the end of the 32-bit "
         "address space"},
        {{{0x0F00, sectionData(0x101, 1)}},
         "section 1 (.sec0) at words 0x00000f00-0x00001000 starts below the flash at 0x1000 and "
         "reaches into it"},
        {{{0x1000, sectionData(1, 1)}, {0x7FFFFFF0, sectionData(1, 2)}},
         "section 2 (.sec1) at words 0x7ffffff0-0x7ffffff0 lies beyond the flash: the image may "
         "span 4 MiB (8192 pages)"},
        {{CoffSection(0x1000, sectionData(4, 1)).withDataAt(0x7FFFFF00)},
         "section 1 (.sec0) at words 0x00001000-0x00001003 has its data outside the file"},
    };
    for (const auto& c : cases) {
        CoffRefusal refusal;
        std::unique_ptr<CoffImage> image(
            CoffImage::open(writeCoffFile("named.out", coffFile(c.sections)).c_str(), refusal));
        EXPECT_FALSE(image) << c.text;
        EXPECT_EQ(coffRefusalText(refusal), c.text);
        EXPECT_EQ(coffRefusalReason("a.out", refusal), "firmware image a.out refused: " + c.text);
    }
}

// The largest span the flash takes is read whole.
TEST(CoffImage, TakesSectionsSpanningExactlyTheFlash) {
    Loaded loaded =
        load(coffFile({{0x1000, sectionData(1, 1)}, {0x1000 + 0x1FFFFF, sectionData(1, 2)}}));
    ASSERT_TRUE(loaded.image) << coffProblemText(loaded.problem);
    EXPECT_EQ(loaded.image->size, CoffImage::kMaxImageBytes);
    EXPECT_EQ(loaded.image->pages, kMaxImagePages);
}

// Only a regular file of bounded size is opened, and the open never waits.
TEST(CoffImage, RefusesFilesThatAreNotRegularOrTooLarge) {
    const std::string large = writeCoffFile("large.out", coffFile({{0x1000, sectionData(4, 1)}}));
    ASSERT_EQ(truncate(large.c_str(), CoffImage::kMaxFileBytes + 1), 0);
    const std::string fifo = large + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        CoffProblem problem;
        std::string reason;
    } cases[] = {
        {"/", CoffProblem::NotRegularFile, "firmware image / is a directory, not a regular file"},
        {fifo, CoffProblem::NotRegularFile,
         "firmware image " + fifo + " is a FIFO, not a regular file"},
        {large, CoffProblem::FileTooLarge,
         "firmware image " + large +
             " holds 16777217 bytes, more than the 16777216 a firmware "
             "image may have"},
        {"/nonexistent/firmware.out", CoffProblem::CannotOpen,
         "cannot open firmware image /nonexistent/firmware.out: No such file or directory"},
    };
    for (const auto& c : cases) {
        CoffRefusal refusal;
        std::unique_ptr<CoffImage> image(CoffImage::open(c.path.c_str(), refusal));
        EXPECT_FALSE(image) << c.path;
        EXPECT_EQ(refusal.problem, c.problem) << c.path;
        EXPECT_EQ(coffRefusalReason(c.path.c_str(), refusal), c.reason);
    }
    unlink(fifo.c_str());
}

TEST(CoffImage, MissingFileGivesNoImage) {
    CoffProblem problem = CoffProblem::None;
    EXPECT_EQ(CoffImage::open("/nonexistent/firmware.out", &problem), nullptr);
    EXPECT_EQ(problem, CoffProblem::CannotOpen);
    EXPECT_EQ(CoffImage::open(nullptr), nullptr);
}

// Random files, and every truncation and single-byte corruption of a valid
// file, never crash or read outside the file (run under the sanitizers), and
// an image that results is whole pages within the limit.
TEST(CoffImage, SurvivesRandomAndDamagedFiles) {
    const auto valid = coffFile({{0x1000, sectionData(40, 3)},
                                 {0x1180, sectionData(20, 4)},
                                 {0x0900, sectionData(5, 5), 1}});
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t n = 0; n <= valid.size(); ++n)
        inputs.emplace_back(valid.begin(), valid.begin() + n);
    std::mt19937 random(12345);
    for (size_t i = 0; i < valid.size(); ++i) {
        auto damaged = valid;
        damaged[i] = static_cast<uint8_t>(random());
        inputs.push_back(damaged);
    }
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> noise(random() % 400);
        for (auto& b : noise) b = static_cast<uint8_t>(random());
        if (noise.size() > 21) {  // often a valid target so the sections get read
            noise[20] = 146;
            noise[21] = 0;
        }
        inputs.push_back(noise);
    }
    for (const auto& input : inputs) {
        Loaded loaded = loadFromMemory(input);
        if (!loaded.image) {
            EXPECT_NE(loaded.problem, CoffProblem::None);
            continue;
        }
        const ByteView image = loaded.image->image();
        EXPECT_EQ(image.length % 512, 0u);
        EXPECT_GT(image.length, 0u);
        EXPECT_LE(image.length, CoffImage::kMaxImageBytes);
        EXPECT_EQ(loaded.image->pages * 512, image.length);
    }
}
