// docs/wireshark/turbinectl.lua, run by Wireshark's tshark over a recording
// made with PcapngWriter.  The frames are built here from the formats the
// docs describe (docs/protocol.md, the layouts drawn in src/link), with a CRC
// of the test's own, so the dissector is checked against the formats rather
// than against the code that makes the frames.
//
// Run as root (as CI runs), tshark takes Lua scripts only where Wireshark's
// global init.lua sets run_user_scripts_when_superuser = true, as Debian's
// does; it then warns "Running as user "root" ..." on standard error, which
// is all it writes there, and decodes as for anyone.  Where the global file
// says false, the script is refused (Wireshark's Lua documentation) and the
// test fails on tshark's message.
// HOME (where the personal plugin folder lies) and WIRESHARK_CONFIG_DIR
// (tshark(1), ENVIRONMENT VARIABLES: the personal configuration) point at an
// empty scratch folder: a copy of the dissector installed in the personal
// plugin folder would make the -X lua_script load fail as a second
// registration of the protocol, and personal preferences could change what
// tshark prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "core/pcapng_reader.h"
#include "core/pcapng_writer.h"
#include "support/hex_bytes.h"
#include "support/program_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& t) {
    return Bytes(t.begin(), t.end());
}

// 7E | length of the frame data (2, most significant first) | frame data | checksum
// checksum = 0xFF - (sum of the frame data & 0xFF)
Bytes apiFrame(const Bytes& frameData) {
    uint8_t sum = 0;
    for (uint8_t b : frameData) sum = static_cast<uint8_t>(sum + b);
    const auto length = static_cast<uint16_t>(frameData.size());
    return Bytes{0x7E, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)} +
           frameData + Bytes{static_cast<uint8_t>(0xFF - sum)};
}

// CRC-16/ARC bit by bit: reflected polynomial 0xA001, initial 0.
uint16_t crcArc(const Bytes& bytes) {
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// 10 01 | packet, CRC (low byte first), every 0x10 written twice | 10 03
Bytes framedPacket(const Bytes& packet) {
    const uint16_t crc = crcArc(packet);
    const Bytes body = packet + Bytes{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
    Bytes framed{0x10, 0x01};
    for (uint8_t b : body) {
        framed.push_back(b);
        if (b == 0x10) framed.push_back(0x10);
    }
    return framed + Bytes{0x10, 0x03};
}

const Bytes kTurbine1 = bytes("00 13 a2 00 40 00 01 01");
const Bytes kTurbine2 = bytes("00 13 a2 00 40 00 01 02");
const Bytes kAnemometer = bytes("00 13 a2 00 40 a0 e0 01");

// Inverter packet: address 101 (3, low first) | service 10 | sequence + kind |
// code (2, low first) | security code (2) | payload words (low first)
const Bytes kRequest = bytes("65 00 00 0a 10 00 33 00 00 10 00");  // read event 16, seq 16
const Bytes kReply = bytes("65 00 00 0a 90 00 33 00 00 10 00 34 12 07 00");  // its reply

// 0x10 transmit request: frame id | dest 64 | dest 16 | radius 0 | options 0 | data
Bytes transmitRequest(uint8_t frameId, const Bytes& dest64, const Bytes& data) {
    return apiFrame(Bytes{0x10, frameId} + dest64 + bytes("ff fe 00 00") + data);
}

// 0x90 receive packet: source 64 | source 16 | options 01 | data
Bytes receivePacket(const Bytes& source64, const Bytes& source16, const Bytes& data) {
    return apiFrame(Bytes{0x90} + source64 + source16 + Bytes{0x01} + data);
}

// A setpoint write longer than one transmit frame's 72 data bytes: 40 words,
// in two transmit requests.
Bytes longRequestFramed() {
    Bytes request = bytes("65 00 00 0a 11 12 58 00 00");
    for (int i = 0; i < 40; ++i) request = request + Bytes{static_cast<uint8_t>(i), 0};
    return framedPacket(request);
}
const Bytes kLongRequest = longRequestFramed();
const Bytes kFirstPiece(kLongRequest.begin(), kLongRequest.begin() + 72);
const Bytes kSecondPiece(kLongRequest.begin() + 72, kLongRequest.end());
// Its words as tshark lists them.
const std::string kCountingWords =
    "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33,34,35,36,37,38,39";

// The anemometer's counts: "C" | CR | length 8 | count 1, one sample 5, days 0, ticks 2 |
// check byte (XOR of the block)
Bytes anemometerCounts() {
    const Bytes block = bytes("01 00 05 00 00 00 02 00");
    uint8_t check = 0;
    for (uint8_t b : block) check ^= b;
    return text("C\r") + Bytes{static_cast<uint8_t>(block.size())} + block + Bytes{check};
}

std::string plainHex(const Bytes& b) {
    std::string hex = hexString(b);
    std::erase(hex, ' ');
    return hex;
}

using Fields = std::map<std::string, std::string>;

// One packet: what is recorded, and what tshark is to show of it (the fields
// of kFields it does not name are empty).
struct Packet {
    Direction direction;
    Bytes bytes;
    std::string comment;
    Fields fields;
};

// Packet i is recorded at kStart + i microseconds.
constexpr uint64_t kStart = 1700000000123456789ull;

std::vector<Packet> recordedPackets() {
    return {
        {Direction::Outbound,
         transmitRequest(16, kTurbine1, framedPacket(kRequest)),
         "read event 16",
         {{"turbinectl.api_id", "0x10"},
          {"turbinectl.frame_id", "16"},
          {"turbinectl.dest64", "0x0013a20040000101"},
          {"turbinectl.inv.address", "101"},
          {"turbinectl.inv.service", "10"},
          {"turbinectl.inv.seq", "16"},
          {"turbinectl.inv.kind", "0x00"},
          {"turbinectl.inv.code", "0x3300"},
          {"turbinectl.inv.security", "0x0000"},
          {"turbinectl.inv.word", "16"},
          {"turbinectl.inv.crc_ok", "1"}}},
        // 0x8B transmit status: frame id | dest 16 | retries | delivery | discovery
        {Direction::Inbound,
         apiFrame(bytes("8b 10 10 01 02 21 00")),
         "",
         {{"turbinectl.api_id", "0x8b"},
          {"turbinectl.frame_id", "16"},
          {"turbinectl.tx.retries", "2"},
          {"turbinectl.tx.delivery", "0x21"}}},
        {Direction::Inbound,
         receivePacket(kTurbine1, bytes("10 01"), framedPacket(kReply)),
         "",
         {{"turbinectl.api_id", "0x90"},
          {"turbinectl.src64", "0x0013a20040000101"},
          {"turbinectl.inv.address", "101"},
          {"turbinectl.inv.service", "10"},
          {"turbinectl.inv.seq", "16"},
          {"turbinectl.inv.kind", "0x80"},
          {"turbinectl.inv.code", "0x3300"},
          {"turbinectl.inv.security", "0x0000"},
          {"turbinectl.inv.word", "16,4660,7"},
          {"turbinectl.inv.crc_ok", "1"}}},
        // 0x08 AT command: frame id | command | parameter
        {Direction::Outbound,
         apiFrame(Bytes{0x08, 0x01} + text("NI")),
         "",
         {{"turbinectl.api_id", "0x08"},
          {"turbinectl.frame_id", "1"},
          {"turbinectl.at.command", "NI"}}},
        // 0x88 AT response: frame id | command | status | value
        {Direction::Inbound,
         apiFrame(Bytes{0x88, 0x01} + text("NI") + Bytes{0x00} + text("WORKSTATION")),
         "",
         {{"turbinectl.api_id", "0x88"},
          {"turbinectl.frame_id", "1"},
          {"turbinectl.at.command", "NI"},
          {"turbinectl.at.status", "0"},
          {"turbinectl.at.value", plainHex(text("WORKSTATION"))}}},
        // 0x95 node identification: source 64 | source 16 | options | remote 16 |
        // remote 64 | name 00 | parent | device type | event | profile | manufacturer |
        // device type identifier
        {Direction::Inbound,
         apiFrame(Bytes{0x95} + kTurbine2 + bytes("20 02 02 20 02") + kTurbine2 +
                  text("TURBINE-2") + bytes("00 ff fe 01 01 c1 05 10 1e 00 03 00 00")),
         "",
         {{"turbinectl.api_id", "0x95"},
          {"turbinectl.src64", "0x0013a20040000102"},
          {"turbinectl.node.addr64", "0x0013a20040000102"},
          {"turbinectl.node.name", "TURBINE-2"},
          {"turbinectl.node.type_id", "0x00030000"}}},
        // 0x17 remote AT command: frame id | dest 64 | dest 16 | options | command
        {Direction::Outbound,
         apiFrame(Bytes{0x17, 0x03} + kTurbine2 + bytes("20 02 00") + text("DB")),
         "",
         {{"turbinectl.api_id", "0x17"},
          {"turbinectl.frame_id", "3"},
          {"turbinectl.dest64", "0x0013a20040000102"},
          {"turbinectl.at.command", "DB"}}},
        // 0x97 remote AT response: frame id | source 64 | source 16 | command | status | value
        {Direction::Inbound,
         apiFrame(Bytes{0x97, 0x03} + kTurbine2 + bytes("20 02") + text("DB") + bytes("00 2a")),
         "",
         {{"turbinectl.api_id", "0x97"},
          {"turbinectl.frame_id", "3"},
          {"turbinectl.src64", "0x0013a20040000102"},
          {"turbinectl.at.command", "DB"},
          {"turbinectl.at.status", "0"},
          {"turbinectl.at.value", "2a"}}},
        {Direction::Outbound,
         transmitRequest(20, kTurbine1, kFirstPiece),
         "",
         {{"turbinectl.api_id", "0x10"},
          {"turbinectl.frame_id", "20"},
          {"turbinectl.dest64", "0x0013a20040000101"},
          {"turbinectl.fragment", plainHex(kFirstPiece)}}},
        {Direction::Outbound,
         transmitRequest(21, kTurbine1, kSecondPiece),
         "",
         {{"turbinectl.api_id", "0x10"},
          {"turbinectl.frame_id", "21"},
          {"turbinectl.dest64", "0x0013a20040000101"},
          {"turbinectl.fragment", plainHex(kSecondPiece)},
          {"turbinectl.fragment.first", "9"},
          // The last piece decodes the packet its pieces make.
          {"turbinectl.inv.address", "101"},
          {"turbinectl.inv.service", "10"},
          {"turbinectl.inv.seq", "17"},
          {"turbinectl.inv.kind", "0x00"},
          {"turbinectl.inv.code", "0x5812"},
          {"turbinectl.inv.security", "0x0000"},
          {"turbinectl.inv.word", kCountingWords},
          {"turbinectl.inv.crc_ok", "1"}}},
        {Direction::Outbound,
         transmitRequest(24, kAnemometer, text("C")),
         "",
         {{"turbinectl.api_id", "0x10"},
          {"turbinectl.frame_id", "24"},
          {"turbinectl.dest64", "0x0013a20040a0e001"},
          {"turbinectl.text", "C"}}},
        {Direction::Inbound,
         receivePacket(kAnemometer, bytes("20 01"), anemometerCounts()),
         "",
         {{"turbinectl.api_id", "0x90"},
          {"turbinectl.src64", "0x0013a20040a0e001"},
          {"turbinectl.text", "C"},
          {"turbinectl.text.block", "0100050000000200"},
          {"turbinectl.text.check_ok", "1"}}},
    };
}

// Every field of a packet tshark is asked for; the frame's own fields come
// from the pcapng block: its time, the direction of epb_flags and the comment.
const std::vector<std::string> kFields = {
    "frame.time_epoch",
    "frame.packet_flags_direction",
    "frame.comment",
    "turbinectl.api_id",
    "turbinectl.frame_id",
    "turbinectl.checksum_ok",
    "turbinectl.dest64",
    "turbinectl.src64",
    "turbinectl.tx.retries",
    "turbinectl.tx.delivery",
    "turbinectl.inv.address",
    "turbinectl.inv.service",
    "turbinectl.inv.seq",
    "turbinectl.inv.kind",
    "turbinectl.inv.code",
    "turbinectl.inv.security",
    "turbinectl.inv.word",
    "turbinectl.inv.crc_ok",
    "turbinectl.at.command",
    "turbinectl.at.status",
    "turbinectl.at.value",
    "turbinectl.node.addr64",
    "turbinectl.node.name",
    "turbinectl.node.type_id",
    "turbinectl.fragment",
    "turbinectl.fragment.first",
    "turbinectl.text",
    "turbinectl.text.block",
    "turbinectl.text.check_ok",
};

// The fields of one packet as tshark prints them, by name.
Fields fieldsOf(const std::string& line) {
    Fields fields;
    size_t at = 0;
    for (const std::string& name : kFields) {
        const size_t bar = line.find('|', at);
        fields[name] = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        at = bar == std::string::npos ? line.size() : bar + 1;
    }
    return fields;
}

// What tshark is to show of packet i: its own fields, the frame's and every
// frame's checksum right; empty for the rest.
Fields expectedFields(const Packet& packet, size_t i) {
    Fields fields;
    for (const std::string& name : kFields) fields[name] = "";
    const uint64_t time = kStart + i * 1000;
    fields["frame.time_epoch"] = std::to_string(time / 1000000000) + "." +
                                 std::to_string(1000000000 + time % 1000000000).substr(1);
    fields["frame.packet_flags_direction"] =
        packet.direction == Direction::Inbound ? "0x00000001" : "0x00000002";
    fields["frame.comment"] = packet.comment;
    fields["turbinectl.checksum_ok"] = "1";
    for (const auto& [name, value] : packet.fields) fields[name] = value;
    return fields;
}

void expectPacketFields(const std::vector<std::string>& lines, size_t count,
                        const std::vector<Packet>& packets) {
    for (size_t i = 0; i < count; ++i) {
        const Fields shown = fieldsOf(lines[i]);
        const Fields expected = expectedFields(packets[i], i);
        for (const std::string& name : kFields) {
            EXPECT_EQ(shown.at(name), expected.at(name)) << "packet " << i + 1 << ", " << name;
        }
    }
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a Wireshark program on the scratch configuration, with its output and
// errors in files, so neither pipe can fill and hold it; ctest's time-out
// ends a hung run.
ToolRun runTool(const std::vector<std::string>& args, const std::string& configDir) {
    const std::string outPath = writeTempFile("tool.out", "");
    const std::string errPath = writeTempFile("tool.err", "");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        dup2(out, 1);
        dup2(err, 2);
        setenv("HOME", configDir.c_str(), 1);
        setenv("WIRESHARK_CONFIG_DIR", configDir.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ToolRun run;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        run.status = WEXITSTATUS(wstatus);
    }
    run.out = fileText(outPath);
    run.err = fileText(errPath);
    return run;
}

// Standard error less tshark's warning about running as root.
std::string errorsBesidesRoot(const std::string& err) {
    std::string kept;
    for (const std::string& line : outputLines(err)) {
        if (line.empty() || line.rfind("Running as user \"root\"", 0) == 0) continue;
        kept += line + "\n";
    }
    return kept;
}

class Dissector : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(TURBINECTL_TSHARK, X_OK) != 0 || access(TURBINECTL_CAPINFOS, X_OK) != 0) {
            GTEST_SKIP() << "tshark is not installed (Debian's tshark)";
        }
        const std::string probe = writeTempFile("probe", "");
        configDir = probe.substr(0, probe.rfind('/')) + "/wireshark-config";
        ASSERT_TRUE(mkdir(configDir.c_str(), 0700) == 0 || errno == EEXIST);
        recording = writeTempFile("radio.pcapng", "");
        PcapngWriter writer;
        ASSERT_TRUE(writer
                        .open(recording, SectionInfo{"turbinectl 0.9.0",
                                                     {"device /dev/ttyUSB0", "speed 9600 baud",
                                                      "command line: turbinectl inv event 16"},
                                                     "/dev/ttyUSB0"})
                        .ok);
        packets = recordedPackets();
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet& p = packets[i];
            ASSERT_TRUE(
                writer.writePacket(kStart + i * 1000, p.direction, viewOf(p.bytes), p.comment).ok);
        }
        ASSERT_TRUE(writer.close().ok);
    }

    ToolRun tshark(const std::string& file) {
        std::vector<std::string> args = {TURBINECTL_TSHARK,
                                         "-n",
                                         "-X",
                                         std::string("lua_script:") + TURBINECTL_DISSECTOR,
                                         "-r",
                                         file,
                                         "-T",
                                         "fields",
                                         "-E",
                                         "separator=|"};
        for (const std::string& field : kFields) {
            args.push_back("-e");
            args.push_back(field);
        }
        return runTool(args, configDir);
    }

    std::string configDir;
    std::string recording;
    std::vector<Packet> packets;
};

TEST_F(Dissector, DecodesEveryFrameOfARecording) {
    // The framing the test claims: the request's sequence 16 and argument 16
    // travel doubled.
    ASSERT_EQ(hexString(framedPacket(kRequest)).substr(0, 41),
              "10 01 65 00 00 0a 10 10 00 33 00 00 10 10");

    const ToolRun run = tshark(recording);
    EXPECT_EQ(errorsBesidesRoot(run.err), "");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), packets.size()) << run.out;
    expectPacketFields(lines, packets.size(), packets);
}

// A run killed in the middle of a write leaves a file tshark still opens,
// with every packet before the cut.
TEST_F(Dissector, ARecordingCutMidPacketShowsItsWholePackets) {
    const std::string whole = fileText(recording);
    const std::string cutPath = writeTempFile("cut.pcapng", whole.substr(0, whole.size() - 30));
    const ToolRun run = tshark(cutPath);
    EXPECT_NE(errorsBesidesRoot(run.err).find("cut short in the middle of a packet"),
              std::string::npos)
        << run.err;
    const std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), packets.size() - 1) << run.out;  // the last packet is gone
    expectPacketFields(lines, lines.size(), packets);
}

// The section header and the interface as Wireshark's capinfos reads them.
TEST_F(Dissector, CapinfosReadsTheRunAndTheInterface) {
    const ToolRun run = runTool({TURBINECTL_CAPINFOS, recording}, configDir);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {
             "File encapsulation:  USER 0",
             "File timestamp precision:  nanoseconds (9)",
             "Number of packets:   12",
             "Capture application: turbinectl 0.9.0",
             "Capture comment:     device /dev/ttyUSB0",
             "Capture comment:     speed 9600 baud",
             "Capture comment:     command line: turbinectl inv event 16",
             "                     Name = /dev/ttyUSB0",
             "                     Time resolution = 0x09",
         }) {
        EXPECT_NE(run.out.find(std::string("\n") + line + "\n"), std::string::npos)
            << line << " in\n"
            << run.out;
    }
}

// A recording the program itself made (--record) of a status poll on the
// simulated site: tshark decodes the poll, and its answer from the two
// receive frames it came in, and a copy cut at
// any of the sampled bytes opens with exactly the packets our reader finds
// whole before the cut.
TEST_F(Dissector, TheProgramsOwnRecordingDecodesAndOpensWhereverItIsCut) {
    const std::string file = writeTempFile("stat.pcapng", "");
    const RunResult poll = runTurbinectl({"-D", "sim:virtual-time=1", "--record", file, "stat"});
    ASSERT_EQ(poll.status, 0) << poll.err;
    const size_t codeField =
        std::find(kFields.begin(), kFields.end(), "turbinectl.inv.code") - kFields.begin();
    const size_t kindField =
        std::find(kFields.begin(), kFields.end(), "turbinectl.inv.kind") - kFields.begin();
    const ToolRun run = tshark(file);
    EXPECT_EQ(errorsBesidesRoot(run.err), "");
    const std::vector<std::string> lines = outputLines(run.out);
    const size_t fragmentField =
        std::find(kFields.begin(), kFields.end(), "turbinectl.fragment") - kFields.begin();
    bool request = false, answer = false;
    int answerPieces = 0;
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t bar = line.find('|', start);
            fields.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        if (fields.size() <= std::max({codeField, kindField, fragmentField})) continue;
        request = request || (fields[codeField] == "0x0500" && fields[kindField] == "0x00");
        // The answer comes in two receive frames; the second decodes it whole.
        answerPieces += fields[fragmentField].empty() ? 0 : 1;
        answer = answer || (fields[codeField] == "0x0500" && fields[kindField] == "0x80" &&
                            !fields[fragmentField].empty());
    }
    EXPECT_TRUE(request) << run.out;
    EXPECT_EQ(answerPieces, 2) << run.out;
    EXPECT_TRUE(answer) << run.out;

    const std::string whole = fileText(file);
    const PcapngRecording recorded = readPcapngFile(file);
    ASSERT_EQ(lines.size(), recorded.packets.size());
    // Cuts spread over the whole file, and one a byte short of it.
    std::vector<size_t> cuts;
    for (size_t size = 1; size < whole.size(); size += whole.size() / 9) cuts.push_back(size);
    cuts.push_back(whole.size() - 1);
    for (size_t cut : cuts) {
        const std::string cutPath = writeTempFile("cut-stat.pcapng", whole.substr(0, cut));
        const size_t kept = readPcapngFile(cutPath).packets.size();
        const ToolRun cutRun = tshark(cutPath);
        size_t shown = 0;
        // A packet's line starts with its time; a file without one gives a
        // line of empty fields.
        for (const std::string& line : outputLines(cutRun.out))
            shown += !line.empty() && line[0] != '|' ? 1 : 0;
        EXPECT_EQ(shown, kept) << "cut at byte " << cut << ":\n" << cutRun.out;
    }
}

}  // namespace
