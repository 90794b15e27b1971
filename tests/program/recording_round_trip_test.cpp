// --record and replay end to end: a run of the built program against the
// in-process site on virtual time is recorded, then the same command runs
// against the recording (-D sim:replay=FILE) and must print the same standard
// output with the same exit status.  The recordings are then searched for the
// firmware constants of the run, which must not be in them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc16.h"
#include "core/pcapng_reader.h"
#include "firmware/coff_writer.h"
#include "support/json_schema_check.h"
#include "support/program_runner.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Constant {
    const char* variable;
    uint16_t value;
};

// Values of the run's own, none of them in the traffic by chance: no status
// word, image word or address of the simulated site is near them.
const Constant kConstants[] = {
    {"TURBINECTL_SECURITY_MASK", 0xC3A5},     {"TURBINECTL_STALL_GUARD", 0xD5E7},
    {"TURBINECTL_SITEKEY_GUARD", 0xE6B9},     {"TURBINECTL_SITEKEY_FACTOR", 0xF4D3},
    {"TURBINECTL_SP_DEFAULT_GUARD", 0xE7C5},  {"TURBINECTL_SP_RECORD_GUARD", 0xD9E3},
    {"TURBINECTL_BOOT_ENTRY_GUARD", 0xCE57},  {"TURBINECTL_BOOT_ENTRY_CONFIRM", 0xE4CF},
    {"TURBINECTL_BOOT_EXIT_CONFIRM", 0xF4E9},
};
constexpr uint16_t kHaltResetGuard[] = {0xEA17, 0xDB53};

Env constantsEnv() {
    Env env;
    for (const Constant& c : kConstants) env.push_back({c.variable, std::to_string(c.value)});
    env.push_back({"TURBINECTL_HALT_RESET_GUARD",
                   std::to_string(kHaltResetGuard[0]) + "," + std::to_string(kHaltResetGuard[1])});
    return env;
}

std::vector<uint16_t> constantValues() {
    std::vector<uint16_t> values{kHaltResetGuard[0], kHaltResetGuard[1]};
    for (const Constant& c : kConstants) values.push_back(c.value);
    return values;
}

std::string recordingPath(const std::string& name) {
    return writeTempFile(name + ".pcapng", "");
}

// A short image: two pages whose words count up from 0x0100.
std::string shortImage() {
    const std::vector<uint8_t> data = sectionData(512, 0x0100);
    return writeCoffFile("short.out", coffFile({CoffSection(0x1000, data)}));
}

struct RoundTrip {
    const char* name;
    std::string site;  // options of the recorded site
    std::vector<std::string> command;
};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The inverter packets of a recording, unframed, without their CRC: where a
// constant would travel as a word.
std::vector<std::vector<uint8_t>> inverterPackets(const PcapngRecording& recording) {
    std::vector<std::vector<uint8_t>> packets;
    for (const RecordedPacket& p : recording.packets) {
        const std::vector<uint8_t>& b = p.bytes;
        // 7E | length (2) | 10 or 90 ... radio data | checksum
        if (b.size() < 5) continue;
        size_t at = b[3] == 0x10 ? 17 : b[3] == 0x90 ? 15 : 0;
        if (at == 0 || b.size() < at + 2 || b[at] != 0x10) continue;
        std::vector<uint8_t> packet;
        for (size_t i = at + 2; i + 1 < b.size() - 1; ++i) {
            if (b[i] == 0x10) {
                if (b[i + 1] == 0x03) break;
                ++i;
            }
            packet.push_back(b[i]);
        }
        if (packet.size() >= 2) packet.resize(packet.size() - 2);
        packets.push_back(packet);
    }
    return packets;
}

void expectNoConstant(const std::string& path) {
    const PcapngRecording recording = readPcapngFile(path);
    ASSERT_EQ(recording.outcome, PcapngRecording::Outcome::Whole) << recording.reason;
    const RunResult text = runTurbinectl({"replay", path});
    const RunResult json = runTurbinectl({"replay", path, "--json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(linesFailingTheSchema(outputLines(json.out)), 0);
    for (uint16_t value : constantValues()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", value);
        EXPECT_FALSE(has(text.out, std::string(" ") + hex)) << hex << " in the replay of " << path;
        const std::string decimal = std::to_string(value);
        EXPECT_FALSE(has(json.out, "," + decimal + ",") || has(json.out, "[" + decimal + ",") ||
                     has(json.out, "," + decimal + "]") || has(json.out, "[" + decimal + "]"))
            << decimal << " in the JSON replay of " << path;
        const uint8_t little[] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        for (const std::vector<uint8_t>& packet : inverterPackets(recording))
            for (size_t i = 0; i + 1 < packet.size(); ++i)
                EXPECT_FALSE(packet[i] == little[0] && packet[i + 1] == little[1])
                    << hex << " on the wire in " << path;
    }
}

TEST(RecordingRoundTrip, TheReplayedCommandPrintsWhatTheRecordedOnePrinted) {
    const std::string image = shortImage();
    const RoundTrip cases[] = {
        {"stat", "", {"stat"}},
        {"setpoints", "", {"sp", "print", "all"}},
        // The security exchange first (-k2), then the bootloader's guards and
        // confirmations.
        {"boot", "", {"-k2", "boot", "update", image, "--version", "7"}},
        {"watch", "loss=0.3,seed=3,turbines=2,", {"watch", "--count", "4", "all", "--anemometer"}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = recordingPath(c.name);
        // What the module cache holds changes what a command over the site
        // asks, so both runs start from an empty cache of their own.
        const auto withCache = [&](const std::string& folder) {
            auto env = constantsEnv();
            env.emplace_back("XDG_CACHE_HOME", file + "." + folder);
            return env;
        };
        const RunResult recorded = runTurbinectl(
            join({"-D", "sim:" + c.site + "virtual-time=1", "--record", file}, c.command), "",
            withCache("recorded-cache"));
        ASSERT_FALSE(recorded.out.empty()) << recorded.err;
        const RunResult replayed =
            runTurbinectl(join({"-D", "sim:virtual-time=1,replay=" + file}, c.command), "",
                          withCache("replayed-cache"));
        EXPECT_EQ(replayed.out, recorded.out);
        EXPECT_EQ(replayed.status, recorded.status) << replayed.err;
        EXPECT_FALSE(has(replayed.err, "replay of")) << replayed.err;
        expectNoConstant(file);
    }
}

// A recording made on the workstation's serial line plays back from
// turbinectl-sim on a pseudo-terminal, in real time, as a developer would run
// a technician's file.
TEST(RecordingRoundTrip, TurbinectlSimReplaysARecordingOnAPseudoTerminal) {
    const std::string file = recordingPath("pty-stat");
    // Another seed than the replaying simulator's own: only the recording can
    // give the replay the same readings.
    SimServer recordedSite({"seed=5"});
    ASSERT_TRUE(recordedSite.ok());
    const RunResult recorded =
        runTurbinectl({"-D", recordedSite.devicePath(), "--record", file, "stat"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    SimServer replayingSite({"replay=" + file});
    ASSERT_TRUE(replayingSite.ok());
    const RunResult replayed = runTurbinectl({"-D", replayingSite.devicePath(), "stat"});
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
}

TEST(RecordingRoundTrip, AReplayEndsAtTheFirstFrameThatDiffers) {
    const std::string file = recordingPath("differs");
    ASSERT_EQ(runTurbinectl({"-D", "sim:virtual-time=1", "--record", file, "stat"}).status, 0);
    const RunResult r =
        runTurbinectl({"-d200", "-r1", "-D", "sim:virtual-time=1,replay=" + file, "inv", "dt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "sim: replay of " + file +
                               " ends: outbound frame 1 (packet 1 of the recording) differs: "
                               "expected API frame 0x10 to 00000000000000000000: inverter code "
                               "0x0500 words - in 1 frames, got API frame 0x10 to "
                               "00000000000000000000: inverter code 0x0300 words - in 1 frames"))
        << r.err;
}

TEST(RecordingRoundTrip, TheSectionHeaderNamesTheRun) {
    const std::string file = recordingPath("header");
    ASSERT_EQ(runTurbinectl({"-D", "sim:virtual-time=1", "-b96", "--record", file, "stat"}).status,
              0);
    const PcapngRecording recording = readPcapngFile(file);
    EXPECT_EQ(recording.application.rfind("turbinectl ", 0), 0u) << recording.application;
    ASSERT_EQ(recording.sectionComments.size(), 3u);
    EXPECT_EQ(recording.sectionComments[0], "device: sim:virtual-time=1");
    EXPECT_EQ(recording.sectionComments[1], "baud: 9600");
    EXPECT_TRUE(
        has(recording.sectionComments[2], "-D sim:virtual-time=1 -b96 --record " + file + " stat"));
    ASSERT_EQ(recording.packets.size(), 4u);
    EXPECT_EQ(recording.packets[0].direction, Direction::Outbound);
    EXPECT_EQ(recording.packets[1].direction, Direction::Inbound);
    // Virtual time: the transmit status follows the request after the
    // site's hop of 2 ms each way, to the nanosecond.
    EXPECT_EQ(recording.packets[1].timestampNs - recording.packets[0].timestampNs, 4000000u);
}

TEST(RecordingRoundTrip, ReplayOfFilesThatAreNoWholeRecording) {
    const std::string file = recordingPath("whole");
    ASSERT_EQ(runTurbinectl({"-D", "sim:virtual-time=1", "--record", file, "stat"}).status, 0);
    const std::string bytes = fileText(file);
    const RunResult whole = runTurbinectl({"replay", file});
    ASSERT_EQ(outputLines(whole.out).size(), 4u) << whole.out;

    // Cut at every byte of its last two packets, as a power loss may: the
    // reader gives every packet that is still whole, and nothing malformed.
    const PcapngRecording full = readPcapngFile(file);
    ASSERT_EQ(full.packets.size(), 4u);
    const size_t lastTwo = full.packets[2].bytes.size() + full.packets[3].bytes.size() + 64;
    for (size_t length = bytes.size() - lastTwo; length < bytes.size(); ++length) {
        const std::string head = bytes.substr(0, length);
        const PcapngRecording part = readPcapng(ByteView(
            reinterpret_cast<const uint8_t*>(head.data()), static_cast<uint32_t>(head.size())));
        ASSERT_LE(part.packets.size(), 4u);
        for (size_t i = 0; i < part.packets.size(); ++i)
            EXPECT_EQ(part.packets[i].bytes, full.packets[i].bytes) << "cut at " << length;
        EXPECT_GE(part.packets.size(), 2u) << "cut at " << length;
        // Whole only where the cut falls between two blocks.
        EXPECT_NE(part.outcome, PcapngRecording::Outcome::Malformed) << "cut at " << length;
    }

    const std::string cut = writeTempFile("cut.pcapng", bytes.substr(0, bytes.size() - 5));
    const RunResult r = runTurbinectl({"replay", cut});
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> lines = outputLines(whole.out);
    EXPECT_EQ(r.out, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    EXPECT_TRUE(has(r.err, "turbinectl: recording " + cut + ": the file ends ")) << r.err;
    EXPECT_TRUE(has(r.err, "whole packets before it: 3")) << r.err;

    const std::string text = writeTempFile("text.pcapng", "not a recording\n");
    const RunResult notOne = runTurbinectl({"replay", text});
    EXPECT_EQ(notOne.status, 2);
    EXPECT_EQ(notOne.out, "");
    EXPECT_TRUE(has(notOne.err, "turbinectl: recording " + text)) << notOne.err;

    const RunResult missing = runTurbinectl({"replay", file + ".missing"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(has(missing.err, "cannot read recording " + file + ".missing")) << missing.err;

    const RunResult unwritable =
        runTurbinectl({"-D", "sim:virtual-time=1", "--record", "/nonexistent/r.pcapng", "stat"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_TRUE(has(unwritable.err,
                    "turbinectl: --record: cannot create recording "
                    "/nonexistent/r.pcapng"))
        << unwritable.err;
}

}  // namespace
