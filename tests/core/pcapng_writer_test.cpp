#include "core/pcapng_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pcapng_reader.h"
#include "support/file_size_limit.h"
#include "support/hex_bytes.h"
#include "support/program_runner.h"

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string text = fileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The bytes as the pcapng format lays them out, written down by hand, so a
// mistake the reader shares with the writer (an option code, the flag bits,
// the time split) cannot hide behind a round trip.
TEST(PcapngWriter, WritesTheBlocksOfTheFormat) {
    const std::string path = writeTempFile("layout.pcapng", "");
    PcapngWriter writer;
    ASSERT_TRUE(writer.open(path, SectionInfo{"tc", {"abcde"}, ""}).ok);
    const auto frame = bytes("7e 00 01");
    ASSERT_TRUE(writer.writePacket(0x0000000100000002ull, Direction::Outbound, viewOf(frame)).ok);
    ASSERT_TRUE(writer.close().ok);

    const auto expected = bytes(
        // section header, 52 bytes: magic, version 1.0, length unknown
        "0a 0d 0d 0a 34 00 00 00 4d 3c 2b 1a 01 00 00 00 ff ff ff ff ff ff ff ff"
        "04 00 02 00 74 63 00 00"              // shb_userappl "tc", padded
        "01 00 05 00 61 62 63 64 65 00 00 00"  // opt_comment "abcde", padded
        "00 00 00 00 34 00 00 00"              // end of options, length
        // interface, 32 bytes: USER0, no snapshot length, if_tsresol 9
        "01 00 00 00 20 00 00 00 93 00 00 00 00 00 00 00"
        "09 00 01 00 09 00 00 00 00 00 00 00 20 00 00 00"
        // enhanced packet, 48 bytes: interface 0, time high 1, low 2, 3 of 3 bytes
        "06 00 00 00 30 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 03 00 00 00"
        "7e 00 01 00"              // data, padded
        "02 00 04 00 02 00 00 00"  // epb_flags: outbound
        "00 00 00 00 30 00 00 00");
    EXPECT_EQ(hexString(fileBytes(path)), hexString(expected));
}

TEST(PcapngWriter, WhatIsWrittenReadsBackTheSame) {
    const std::string path = writeTempFile("round-trip.pcapng", "");
    const SectionInfo section{"turbinectl 0.9.0",
                              {"device /dev/ttyUSB0", "speed 9600", "command line: stat"},
                              "/dev/ttyUSB0"};
    struct Sent {
        uint64_t time;
        Direction direction;
        std::vector<uint8_t> bytes;
        std::string comment;
    };
    const std::vector<Sent> sent = {
        // a time past 2^32 ns and one past 2^63 ns cross the split into two words
        {1700000000123456789ull, Direction::Outbound, bytes("7e 00 04 08 01 4e 49 5f"), ""},
        {1700000000223456789ull, Direction::Inbound, bytes("7e 00 05 88 01 4e 49 00 df"),
         "answer, padded from 9 bytes"},
        {0x8000000000000001ull, Direction::Inbound, {}, "an empty packet"},
        {5, Direction::Outbound, std::vector<uint8_t>(300, 0x10), ""},
    };

    PcapngWriter writer;
    ASSERT_TRUE(writer.open(path, section).ok);
    for (const Sent& s : sent) {
        ASSERT_TRUE(writer.writePacket(s.time, s.direction, viewOf(s.bytes), s.comment).ok);
    }
    ASSERT_TRUE(writer.close().ok);

    const PcapngRecording read = readPcapngFile(path);
    ASSERT_EQ(read.outcome, PcapngRecording::Outcome::Whole) << read.reason;
    EXPECT_EQ(read.application, section.application);
    EXPECT_EQ(read.sectionComments, section.comments);
    ASSERT_EQ(read.packets.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(read.packets[i].timestampNs, sent[i].time) << i;
        EXPECT_EQ(read.packets[i].direction, sent[i].direction) << i;
        EXPECT_EQ(hexString(read.packets[i].bytes), hexString(sent[i].bytes)) << i;
        EXPECT_EQ(read.packets[i].comment, sent[i].comment) << i;
    }
}

TEST(PcapngWriter, AFileThatCannotBeCreatedIsAReasonNamingIt) {
    PcapngWriter writer;
    const PcapngWriteResult opened = writer.open("/nonexistent-folder/r.pcapng", SectionInfo{});
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.reason,
              "cannot create recording /nonexistent-folder/r.pcapng: No such file or directory");
    EXPECT_FALSE(writer.isOpen());
    const PcapngWriteResult later = writer.writePacket(1, Direction::Inbound, viewOf(bytes("7e")));
    EXPECT_FALSE(later.ok);
}

// A packet the disk takes only part of is cut off again: the file still reads
// as a whole recording of the packets before it, and nothing more is written.
TEST(PcapngWriter, AFailedWriteLeavesWholeBlocksAndStopsTheRecording) {
    const std::string path = writeTempFile("full.pcapng", "");
    PcapngWriter writer;
    ASSERT_TRUE(writer.open(path, SectionInfo{"tc", {}, ""}).ok);
    const auto frame = bytes("7e 00 02 8a 00 75");
    ASSERT_TRUE(writer.writePacket(1, Direction::Inbound, viewOf(frame)).ok);
    const size_t whole = fileBytes(path).size();

    PcapngWriteResult failed;
    {
        FileSizeLimit limit(whole + 20);  // part of the next block fits
        failed = writer.writePacket(2, Direction::Inbound, viewOf(frame));
    }
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.reason, "cannot write recording " + path + ": File too large");
    EXPECT_EQ(fileBytes(path).size(), whole);

    const PcapngWriteResult after = writer.writePacket(3, Direction::Inbound, viewOf(frame));
    EXPECT_EQ(after.reason, failed.reason);
    EXPECT_EQ(fileBytes(path).size(), whole);
    const PcapngRecording read = readPcapngFile(path);
    EXPECT_EQ(read.outcome, PcapngRecording::Outcome::Whole) << read.reason;
    EXPECT_EQ(read.packets.size(), 1u);
}

TEST(PcapngWriter, AHeaderTheDiskRefusesIsAReason) {
    PcapngWriter writer;
    const PcapngWriteResult opened = writer.open("/dev/full", SectionInfo{"tc", {}, ""});
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.reason, "cannot write recording /dev/full: No space left on device");
    EXPECT_EQ(writer.writePacket(1, Direction::Outbound, viewOf(bytes("7e"))).reason,
              opened.reason);
}

// A comment longer than an option's 16-bit length is refused with its packet;
// the recording goes on with the next one.
TEST(PcapngWriter, APacketTheFormatCannotHoldIsRefusedAlone) {
    const std::string path = writeTempFile("long-comment.pcapng", "");
    PcapngWriter writer;
    ASSERT_TRUE(writer.open(path, SectionInfo{}).ok);
    const auto frame = bytes("7e 00 02 8a 00 75");
    const PcapngWriteResult refused =
        writer.writePacket(1, Direction::Inbound, viewOf(frame), std::string(65536, 'x'));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason,
              "a packet comment of 65536 bytes is longer than a pcapng option holds (65535)");
    EXPECT_TRUE(
        writer.writePacket(2, Direction::Inbound, viewOf(frame), std::string(65535, 'y')).ok);
    ASSERT_TRUE(writer.close().ok);
    const PcapngRecording read = readPcapngFile(path);
    ASSERT_EQ(read.packets.size(), 1u);
    EXPECT_EQ(read.packets[0].timestampNs, 2u);
    EXPECT_EQ(read.packets[0].comment.size(), 65535u);
}

}  // namespace
