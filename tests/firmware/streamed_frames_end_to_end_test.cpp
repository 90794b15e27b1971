// Buffer writes with several radio frames in flight (--window), run by the
// built program against the in-process simulated site on virtual time.  The
// site's module holds a bounded number of frames and can fail, reorder and
// repeat transmit statuses; what reached the bootloader is judged by its own
// CRCs and read-backs, with every fault off.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coff_writer.h"
#include "core/crc16.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

constexpr uint32_t kPages = 6;
constexpr uint32_t kPageBytes = 512;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Image {
    std::string path;
    std::string crcLine;  // what `boot crc <pages>` prints for it
};

const Image& sixPageImage() {
    static const Image image = [] {
        const std::vector<uint8_t> data = sectionData(kPages * kPageBytes / 2, 0x3C00);
        Crc16 crc;
        crc.update(ByteView(data.data(), static_cast<uint32_t>(data.size())));
        char line[64];
        std::snprintf(line, sizeof line, " + crc ( %04x ) : %d\n", crc.value(), crc.value());
        return Image{writeCoffFile("streamed.out", coffFile({CoffSection(0x1000, data)})), line};
    }();
    return image;
}

// What the bootloader computes over the image's pages, read with the faults off.
std::string flashCrcLine(StatefulSimSite& sim) {
    sim.faultsOff();
    const RunResult r = runTurbinectl({"-D", sim.devicePath()},
                                      "boot enter\nboot crc " + std::to_string(kPages) + "\n");
    const size_t at = r.out.find(" + crc");
    if (at == std::string::npos) return r.out + r.err;
    return r.out.substr(at, r.out.find('\n', at) + 1 - at);
}

// 140 bytes, 0x10 among them (doubled on the way): a buffer write of three
// radio frames.  Below 100 each, so the command line stays short.
std::vector<int> writtenBytes() {
    std::vector<int> bytes;
    for (int i = 0; i < 140; ++i) bytes.push_back((i * 7 + 3) % 97);
    return bytes;
}

// `buffer write 0 ...` after entering the bootloader, and a buffer CRC
// during which late statuses come in; then the read-back of the same bytes
// with every fault off.
struct BufferWrite {
    RunResult written;
    std::string readBack;
};

BufferWrite writeBuffer(const std::vector<std::string>& siteOptions, const std::string& window) {
    StatefulSimSite sim(siteOptions);
    std::string line = "buffer write 0";
    for (int b : writtenBytes()) line += " " + std::to_string(b);
    BufferWrite w;
    w.written = runTurbinectl({"-v", "-D", sim.devicePath(), "--window", window},
                              "boot enter\n" + line + "\nbuffer crc\n");
    sim.faultsOff();
    w.readBack = runTurbinectl({"-D", sim.devicePath()}, "buffer read 140 0\n").out;
    return w;
}

std::string expectedReadBack() {
    std::string text = "+ read 0 - 140\n";
    const std::vector<int> bytes = writtenBytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char b[8];
        std::snprintf(b, sizeof b, " %02x", bytes[i]);
        text += b;
        if (i % 16 == 15 || i + 1 == bytes.size()) text += "\n";
    }
    return text;
}

}  // namespace

// Whatever the window and the module's troubles, the flash ends up holding
// the image, page for page as a window of one leaves it.
TEST(StreamedFrames, AnyWindowWritesTheFlashThatAWindowOfOneWrites) {
    struct Case {
        const char* window;
        std::vector<std::string> site;
    };
    const Case cases[] = {
        {"1", {}},
        {"2", {}},
        {"4", {}},
        {"8", {}},
        // more frames than the module holds
        {"16", {"radio-buffers=2"}},
        // statuses failed, out of order and twice
        {"8", {"seed=4", "txfail=0.03", "status-reorder=0.5", "status-dup=0.3"}},
        {"4", {"seed=9", "txfail=0.05", "status-reorder=0.3", "corrupt=0.01"}},
    };
    for (const Case& c : cases) {
        StatefulSimSite sim(c.site);
        const RunResult r =
            runTurbinectl({"-D", sim.devicePath(), "boot", "update", sixPageImage().path,
                           "--version", "7", "--force", "--window", c.window});
        EXPECT_EQ(r.status, 0) << "window " << c.window << "\n" << r.err;
        EXPECT_TRUE(has(r.out, "+ updated: 6 pages written, 0 skipped, ")) << r.out;
        EXPECT_EQ(flashCrcLine(sim), sixPageImage().crcLine) << "window " << c.window;
    }
}

// The second of three frames fails while the third is in flight and is
// delivered: the inverter holds the packet's bytes with a gap, so the resend
// starts over at the packet's first frame, and the buffer holds the bytes.
TEST(StreamedFrames, AFrameFailedInMidWindowIsSentAgainFromTheFirstUnconfirmedFrame) {
    // The first transmit request is boot enter's; the write's frames follow.
    const BufferWrite w = writeBuffer({"txfail-at=3"}, "4");
    EXPECT_EQ(w.written.status, 0) << w.written.err;
    EXPECT_TRUE(has(w.written.out, "+ wrote 140 bytes\n")) << w.written.out;
    EXPECT_TRUE(has(w.written.err,
                    "turbinectl: radio frame 2 of 3 was not delivered (status 0x21): sending "
                    "again from frame 1, 2 in flight at most (was 4)\n"))
        << w.written.err;
    EXPECT_EQ(w.readBack, expectedReadBack());
}

// A window wider than the module's two buffers: the third frame is refused
// at once and nothing after it went out, so the resend starts at that frame,
// and the run sends no more than two at once from then on.
TEST(StreamedFrames, AWindowBeyondTheModulesBuffersResendsFromTheFirstRefusedFrame) {
    const BufferWrite w = writeBuffer({"radio-buffers=2"}, "8");
    EXPECT_EQ(w.written.status, 0) << w.written.err;
    EXPECT_TRUE(has(w.written.err,
                    "turbinectl: radio frame 3 of 3 was not delivered (status 0x32): sending "
                    "again from frame 3, 2 in flight at most (was 8)\n"))
        << w.written.err;
    EXPECT_EQ(w.readBack, expectedReadBack());
}

// Every status comes twice, the second 20 ms after the first, while later
// frames are in flight: it finds its frame settled and confirms nothing; it
// is counted and said.  A window of one sends as before, one frame after the
// other's status, and says nothing of the kind.
TEST(StreamedFrames, AStatusForAFrameNotInFlightConfirmsNothingAndIsSaid) {
    for (const char* window : {"4", "1"}) {
        StatefulSimSite sim({"status-dup=1"});
        const RunResult r =
            runTurbinectl({"-v", "-D", sim.devicePath(), "boot", "update", sixPageImage().path,
                           "--version", "7", "--window", window});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(has(r.err, "turbinectl: ignored a transmit status for frame id 0x"),
                  std::string(window) != "1")
            << "window " << window << "\n"
            << r.err;
        EXPECT_FALSE(has(r.err, "was not delivered")) << r.err;
        EXPECT_EQ(flashCrcLine(sim), sixPageImage().crcLine) << "window " << window;
    }
}
