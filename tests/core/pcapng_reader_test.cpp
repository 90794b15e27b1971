#include "core/pcapng_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/pcapng_writer.h"
#include "support/hex_bytes.h"
#include "support/program_runner.h"

namespace {

using Outcome = PcapngRecording::Outcome;

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A small recording as the writer makes it: three packets, one with a comment.
std::vector<uint8_t> smallRecording() {
    const std::string path = writeTempFile("small.pcapng", "");
    PcapngWriter writer;
    writer.open(path, SectionInfo{"tc", {"device sim"}, "sim"});
    const auto request = bytes("7e 00 04 08 01 4e 49 5f");
    const auto answer = bytes("7e 00 05 88 01 4e 49 00 df");
    writer.writePacket(1000, Direction::Outbound, viewOf(request));
    writer.writePacket(2000, Direction::Inbound, viewOf(answer), "NI answer");
    writer.writePacket(3000, Direction::Outbound, viewOf(request));
    writer.close();
    const std::string text = fileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

uint32_t little32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void setLittle32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where each block starts, read from the length fields (the writer writes
// little-endian): section header, interface, then the packets.
std::vector<size_t> blockStarts(const std::vector<uint8_t>& file) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 8 <= file.size(); at += little32(file, at + 4)) starts.push_back(at);
    return starts;
}

PcapngRecording readInPieces(const std::vector<uint8_t>& file, size_t length, size_t piece) {
    PcapngReader reader;
    for (size_t at = 0; at < length; at += piece) {
        const size_t n = length - at < piece ? length - at : piece;
        reader.receive(ByteView(file.data() + at, static_cast<uint32_t>(n)));
    }
    return reader.finish();
}

// A run killed mid-write leaves its file cut at any byte: every whole packet
// before the cut is there, the cut is named with the block it falls in, and
// nothing is ever taken for malformed.  Read whole and a few bytes at a time
// alike.
TEST(PcapngReader, AFileCutAtAnyByteGivesEveryWholePacketBeforeTheCut) {
    const std::vector<uint8_t> file = smallRecording();
    const std::vector<size_t> starts = blockStarts(file);
    ASSERT_EQ(starts.size(), 5u);  // section, interface, three packets
    ASSERT_EQ(starts.back() + little32(file, starts.back() + 4), file.size());

    for (size_t cut = 0; cut <= file.size(); ++cut) {
        size_t packetsBefore = 0;
        size_t cutBlock = file.size();
        bool atBoundary = cut == file.size();
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = starts[i] + little32(file, starts[i] + 4);
            if (i >= 2 && end <= cut) ++packetsBefore;
            if (starts[i] == cut && cut > 0) atBoundary = true;
            if (starts[i] <= cut && cut < end) cutBlock = starts[i];
        }
        for (size_t piece : {file.size() + 1, size_t{1}, size_t{7}}) {
            const PcapngRecording read = readInPieces(file, cut, piece);
            const std::string where = "cut at " + std::to_string(cut) + ", pieces of " +
                                      std::to_string(piece) + ": " + read.reason;
            ASSERT_EQ(read.packets.size(), packetsBefore) << where;
            if (atBoundary) {
                EXPECT_EQ(read.outcome, Outcome::Whole) << where;
                EXPECT_EQ(read.reason, "") << where;
            } else {
                ASSERT_EQ(read.outcome, Outcome::Cut) << where;
                EXPECT_EQ(read.offset, cutBlock) << where;
            }
            if (packetsBefore >= 2) {
                EXPECT_EQ(read.packets[1].comment, "NI answer") << where;
            }
        }
    }
    const PcapngRecording cut = readPcapng(ByteView(file.data(), starts[3] + 10));
    EXPECT_EQ(cut.reason,
              "the file ends 10 bytes into the block at byte " + std::to_string(starts[3]));
    EXPECT_EQ(readPcapng(ByteView()).reason, "the file ends before its section header");
}

// Each case damages one field of one block of a good recording.  The packets
// before that block are kept, the reason names the block's offset, and no
// length is taken at its word: a length past the file is a cut only when a
// writer could have written it.
TEST(PcapngReader, RefusesAMalformedBlockNamingItsOffset) {
    const std::vector<uint8_t> good = smallRecording();
    const std::vector<size_t> at = blockStarts(good);
    const size_t shb = at[0], idb = at[1], second = at[3];
    const size_t secondLength = little32(good, second + 4);
    const size_t secondCaptured = little32(good, second + 20);
    const size_t secondOptions = second + 28 + ((secondCaptured + 3) & ~size_t{3});
    const size_t tsresolValue = idb + 16 + 4 + ((3 + 3) & ~size_t{3}) + 4;  // after if_name "sim"

    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        size_t offset;
        size_t packetsBefore;
        const char* reasonStart;
    } cases[] = {
        {"no section header first", [&](auto& b) { b[shb] = 0x0B; }, shb, 0,
         "no pcapng section header"},
        {"the byte-order magic neither way", [&](auto& b) { b[shb + 8] = 0x00; }, shb, 0,
         "a section header without the byte-order magic"},
        {"another major version", [&](auto& b) { b[shb + 12] = 2; }, shb, 0, "pcapng version 2.0"},
        {"a section header length inside its fixed part",
         [&](auto& b) { setLittle32(b, shb + 4, 24); }, shb, 0, "a block whose lengths differ"},
        {"another link type", [&](auto& b) { b[idb + 8] = 1; }, idb, 0,
         "an interface of link type 1"},
        {"a time resolution finer than 2^-34", [&](auto& b) { b[tsresolValue] = 0x80 | 35; }, idb,
         0, "a time resolution of 2^-35 s"},
        {"a length no multiple of 4",
         [&](auto& b) { setLittle32(b, second + 4, static_cast<uint32_t>(secondLength + 1)); },
         second, 1, "a block length of"},
        {"a length below 12", [&](auto& b) { setLittle32(b, second + 4, 8); }, second, 1,
         "a block length of 8"},
        {"a length far past any block", [&](auto& b) { setLittle32(b, second + 4, 0x7FFFFFF0); },
         second, 1, "a block of 2147483632 bytes"},
        {"the trailing length differs",
         [&](auto& b) {
             setLittle32(b, second + secondLength - 4, static_cast<uint32_t>(secondLength + 4));
         },
         second, 1, "a block whose lengths differ"},
        {"a captured length past its block", [&](auto& b) { setLittle32(b, second + 20, 4096); },
         second, 1, "a packet of 4096 bytes in a block with room for"},
        {"an option running past its block", [&](auto& b) { b[secondOptions + 2] = 0xF0; }, second,
         1, "option 2 of 240 bytes running past the end of its block"},
        {"packet flags two bytes wide", [&](auto& b) { b[secondOptions + 2] = 2; }, second, 1,
         "packet flags of 2 bytes"},
        {"an interface the section does not describe", [&](auto& b) { b[second + 8] = 1; }, second,
         1, "a packet on interface 1"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        c.damage(file);
        for (size_t piece : {file.size(), size_t{5}}) {
            const PcapngRecording read = readInPieces(file, file.size(), piece);
            EXPECT_EQ(read.outcome, Outcome::Malformed) << c.name << ": " << read.reason;
            EXPECT_EQ(read.offset, c.offset) << c.name;
            EXPECT_EQ(read.packets.size(), c.packetsBefore) << c.name;
            EXPECT_EQ(read.reason.rfind(c.reasonStart, 0), 0u) << c.name << ": " << read.reason;
            const std::string atByte = " at byte " + std::to_string(c.offset);
            EXPECT_TRUE(read.reason.ends_with(atByte)) << c.name << ": " << read.reason;
        }
    }
}

// Blocks built by hand in either byte order, as another tool may write them.
class HandBuilt {
  public:
    explicit HandBuilt(bool bigEndian) : big(bigEndian) {}
    std::vector<uint8_t> u16(uint16_t v) const {
        return big ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                   : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
    }
    std::vector<uint8_t> u32(uint32_t v) const {
        std::vector<uint8_t> out = u16(static_cast<uint16_t>(big ? v >> 16 : v));
        const auto rest = u16(static_cast<uint16_t>(big ? v : v >> 16));
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    std::vector<uint8_t> option(uint16_t code, const std::vector<uint8_t>& value) const {
        std::vector<uint8_t> out = u16(code);
        append(out, u16(static_cast<uint16_t>(value.size())));
        append(out, value);
        while (out.size() % 4) out.push_back(0);
        return out;
    }
    std::vector<uint8_t> text(const std::string& t) const { return {t.begin(), t.end()}; }
    void block(uint32_t type, const std::vector<uint8_t>& body) {
        const auto length = static_cast<uint32_t>(body.size() + 12);
        append(file, u32(type));
        append(file, u32(length));
        append(file, body);
        append(file, u32(length));
    }
    static void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
        out.insert(out.end(), more.begin(), more.end());
    }

    bool big;
    std::vector<uint8_t> file;
};

// Other tools' files: either byte order, every usual time resolution, blocks
// and options the reader does not take (skipped), a packet without flags
// (no direction) and one with two comments.
TEST(PcapngReader, ReadsEitherByteOrderAndEveryTimeResolution) {
    const struct {
        const char* name;
        std::vector<uint8_t> resolution;  // if_tsresol's byte, none for the default
        uint64_t units;
        uint64_t nanoseconds;
    } resolutions[] = {
        {"default microseconds", {}, 1700000000123456ull, 1700000000123456000ull},
        {"nanoseconds", {9}, 1700000000123456789ull, 1700000000123456789ull},
        {"milliseconds", {3}, 1700000000123ull, 1700000000123000000ull},
        {"seconds", {0}, 1700000000ull, 1700000000000000000ull},
        {"picoseconds", {12}, 17000000123456789ull, 17000000123456ull},
        {"2^-10 s", {0x8A}, 3 * 1024 + 512, 3500000000ull},
        {"2^-34 s", {0x80 | 34}, (5ull << 34) + (1ull << 33), 5500000000ull},
    };
    for (bool big : {false, true}) {
        for (const auto& r : resolutions) {
            HandBuilt h(big);
            std::vector<uint8_t> shb = h.u32(0x1A2B3C4D);
            HandBuilt::append(shb, h.u16(1));
            HandBuilt::append(shb, h.u16(0));
            HandBuilt::append(shb, bytes("ff ff ff ff ff ff ff ff"));
            HandBuilt::append(shb, h.option(0x1234, bytes("01 02 03")));  // unknown: skipped
            HandBuilt::append(shb, h.option(4, h.text("other tool")));
            HandBuilt::append(shb, h.option(1, h.text("first")));
            HandBuilt::append(shb, h.option(1, h.text("second")));
            HandBuilt::append(shb, h.option(0, {}));
            h.block(0x0A0D0D0A, shb);

            // interface statistics and a custom block (enterprise number, data): skipped
            h.block(5, h.u32(0) + h.u32(0) + h.u32(0));
            h.block(0x00000BAD, bytes("00 00 7f ff de ad be ef"));

            std::vector<uint8_t> idb = h.u16(147);
            HandBuilt::append(idb, h.u16(0));
            HandBuilt::append(idb, h.u32(65535));
            HandBuilt::append(idb, h.option(2, h.text("radio")));
            if (!r.resolution.empty()) HandBuilt::append(idb, h.option(9, r.resolution));
            h.block(1, idb);  // no end-of-options: the options fill the block

            auto packet = [&](const std::vector<uint8_t>& data,
                              const std::vector<uint8_t>& options) {
                std::vector<uint8_t> epb = h.u32(0);
                HandBuilt::append(epb, h.u32(static_cast<uint32_t>(r.units >> 32)));
                HandBuilt::append(epb, h.u32(static_cast<uint32_t>(r.units)));
                HandBuilt::append(epb, h.u32(static_cast<uint32_t>(data.size())));
                HandBuilt::append(epb, h.u32(static_cast<uint32_t>(data.size())));
                HandBuilt::append(epb, data);
                while (epb.size() % 4) epb.push_back(0);
                HandBuilt::append(epb, options);
                h.block(6, epb);
            };
            std::vector<uint8_t> flagged = h.option(2, h.u32(0x00000101));  // inbound, unicast
            HandBuilt::append(flagged, h.option(1, h.text("one")));
            HandBuilt::append(flagged, h.option(1, h.text("two")));
            HandBuilt::append(flagged, h.option(0, {}));
            packet(bytes("7e 00 01 8a 75"), flagged);
            packet(bytes("7e"), {});

            const std::string name = std::string(big ? "big-endian, " : "little-endian, ") + r.name;
            const PcapngRecording read = readPcapng(viewOf(h.file));
            ASSERT_EQ(read.outcome, Outcome::Whole) << name << ": " << read.reason;
            EXPECT_EQ(read.application, "other tool") << name;
            EXPECT_EQ(read.sectionComments, (std::vector<std::string>{"first", "second"})) << name;
            ASSERT_EQ(read.packets.size(), 2u) << name;
            EXPECT_EQ(read.packets[0].timestampNs, r.nanoseconds) << name;
            EXPECT_EQ(read.packets[0].direction, Direction::Inbound) << name;
            EXPECT_EQ(hexString(read.packets[0].bytes), "7e 00 01 8a 75") << name;
            EXPECT_EQ(read.packets[0].comment, "one\ntwo") << name;
            EXPECT_EQ(read.packets[1].direction, std::nullopt) << name;
            EXPECT_EQ(hexString(read.packets[1].bytes), "7e") << name;
        }
    }
}

TEST(PcapngReader, AFileThatCannotBeReadIsAReasonNamingIt) {
    const PcapngRecording read = readPcapngFile("/nonexistent-folder/r.pcapng");
    EXPECT_EQ(read.outcome, Outcome::Unreadable);
    EXPECT_EQ(read.reason,
              "cannot read recording /nonexistent-folder/r.pcapng: No such file or directory");
}

}  // namespace
