#include "recording/replayed_packet.h"

#include <cstdio>

#include "core/crc16.h"
#include "core/utc_time_text.h"
#include "protocol/inverter_packet_unframing.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStart = 0x7E;
constexpr int64_t kNsPerSecond = 1000000000;

// Where each kind of frame keeps its parts, as offsets in the frame data (API
// id first); -1 where it has none.
//   08/09 AT command        id | frame id | command (2) | parameter
//   10 transmit request     id | frame id | dest64 (8) | dest16 (2) | radius | options | data
//   17 remote AT command    id | frame id | dest64 (8) | dest16 (2) | options | command (2) |
//   parameter 88 AT response          id | frame id | command (2) | status | value 8A modem status
//   id | status 8B transmit status      id | frame id | dest16 (2) | retries | delivery | discovery
//   90 receive packet       id | src64 (8) | src16 (2) | options | data
//   95 node identification  id | src64 (8) | src16 (2) | options | node's record
//   97 remote AT response   id | frame id | src64 (8) | src16 (2) | command (2) | status | value
struct FrameLayout {
    uint8_t api;
    const char* name;
    int frameId;
    int peer;       // 64-bit address of the other end
    bool outbound;  // the peer is the destination
    int atCommand;
    int status;
    int data;  // the radio data, parameter or value
    bool radioData;
};

constexpr FrameLayout kLayouts[] = {
    {0x08, "AT command", 1, -1, false, 2, -1, 4, false},
    {0x09, "AT command queued", 1, -1, false, 2, -1, 4, false},
    {0x10, "transmit request", 1, 2, true, -1, -1, 14, true},
    {0x17, "remote AT command", 1, 2, true, 13, -1, 15, false},
    {0x88, "AT response", 1, -1, false, 2, 4, 5, false},
    {0x8A, "modem status", -1, -1, false, -1, 1, -1, false},
    {0x8B, "transmit status", 1, -1, false, -1, 5, -1, false},
    {0x90, "receive packet", -1, 1, false, -1, -1, 12, true},
    {0x95, "node identification", -1, 1, false, -1, -1, 12, false},
    {0x97, "remote AT response", 1, 2, false, 12, 14, 15, false},
};

const FrameLayout* layoutOf(uint8_t api) {
    for (const FrameLayout& l : kLayouts)
        if (l.api == api) return &l;
    return nullptr;
}

std::string hex(const uint8_t* data, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

// "2026-12-14T12:00:00.004000000Z": the second as every record writes it,
// with the nanoseconds a recording keeps.
std::string timeText(uint64_t ns) {
    std::string second = isoUtcText(static_cast<int64_t>(ns / kNsPerSecond));
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09llu",
                  static_cast<unsigned long long>(ns % kNsPerSecond));
    if (!second.empty() && second.back() == 'Z') second.pop_back();
    return second + fraction + "Z";
}

bool isText(const Bytes& data) {
    if (data.empty()) return false;
    const uint8_t c = data[0];
    return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n';
}

// Printable ASCII as it is, anything else as \xNN; line ends as \r and \n.
std::string printableText(const Bytes& data) {
    std::string out;
    for (uint8_t c : data) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

uint32_t little(const Bytes& p, size_t at, int count) {
    uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | p[at + static_cast<size_t>(i)];
    return v;
}

// The inverter packet's fields, or nulls (RecordValue) when there is none:
//   0 address (3) | 3 service | 4 seq (bits 0-5) + kind (bits 6-7) | 5 code (2) |
//   7 security code (2) | 9 words ... | CRC-16/ARC (2)
void addInverterFields(NamedValues& fields, const Bytes* packet, uint32_t& turbine) {
    const bool whole = packet && packet->size() >= 11;
    auto field = [&](const char* name, RecordValue value) {
        fields.push_back({name, whole ? std::move(value) : RecordValue{nullptr}});
    };
    if (!whole) {
        for (const char* name :
             {"address", "service", "sequence", "kind", "code", "words", "crc_ok"})
            field(name, nullptr);
        return;
    }
    const Bytes& p = *packet;
    const size_t crcAt = p.size() - 2;
    turbine = little(p, 0, 3);
    RecordIntegers words;
    for (size_t at = 9; at + 2 <= crcAt; at += 2) words.push_back(little(p, at, 2));
    field("address", int64_t{turbine});
    field("service", int64_t{p[3]});
    field("sequence", int64_t{p[4] & 0x3F});
    field("kind", std::string((p[4] & 0xC0) == 0 ? "request" : "reply"));
    field("code", int64_t{little(p, 5, 2)});
    field("words", std::move(words));
    field("crc_ok",
          crc16BitByBit(ByteView(p.data(), static_cast<uint32_t>(crcAt))) == little(p, crcAt, 2));
}

const std::string* textField(const Record& r, const char* name) {
    for (const NamedValue& f : r.fields)
        if (f.name == name) return std::get_if<std::string>(&f.value);
    return nullptr;
}

const int64_t* integerField(const Record& r, const char* name) {
    for (const NamedValue& f : r.fields)
        if (f.name == name) return std::get_if<int64_t>(&f.value);
    return nullptr;
}

const RecordIntegers* integersField(const Record& r, const char* name) {
    for (const NamedValue& f : r.fields)
        if (f.name == name) return std::get_if<RecordIntegers>(&f.value);
    return nullptr;
}

bool flagField(const Record& r, const char* name) {
    for (const NamedValue& f : r.fields)
        if (f.name == name) {
            const bool* b = std::get_if<bool>(&f.value);
            return b && *b;
        }
    return false;
}

}  // namespace

Record ReplayedPacketDecoder::decode(const RecordedPacket& packet, uint32_t index) {
    Record record;
    record.command = "replay";
    const Bytes& b = packet.bytes;
    const char* direction = !packet.direction                         ? nullptr
                            : *packet.direction == Direction::Inbound ? "in"
                                                                      : "out";
    // 7E | length (2) | frame data | checksum
    const bool framed = b.size() >= 5 && b[0] == kStart &&
                        ((static_cast<size_t>(b[1]) << 8) | b[2]) + 4 == b.size();
    Bytes frame = framed ? Bytes(b.begin() + 3, b.end() - 1) : Bytes{};
    uint8_t sum = framed ? b.back() : 0;  // with the checksum, a right frame sums to 0xFF
    for (uint8_t c : frame) sum = static_cast<uint8_t>(sum + c);
    const FrameLayout* layout = framed ? layoutOf(frame[0]) : nullptr;
    auto at = [&](int offset, size_t count) {
        return offset >= 0 && static_cast<size_t>(offset) + count <= frame.size();
    };

    RecordValue frameId = nullptr, peer = nullptr, atCommand = nullptr, status = nullptr,
                text = nullptr, data = nullptr, piece = false;
    const Bytes* inverter = nullptr;
    Bytes whole;
    if (layout) {
        if (at(layout->frameId, 1)) frameId = int64_t{frame[static_cast<size_t>(layout->frameId)]};
        if (at(layout->peer, 8)) peer = hex(frame.data() + layout->peer, 8);
        if (at(layout->atCommand, 2))
            atCommand = printableText(
                Bytes(frame.begin() + layout->atCommand, frame.begin() + layout->atCommand + 2));
        if (at(layout->status, 1)) status = int64_t{frame[static_cast<size_t>(layout->status)]};
        if (at(layout->data, 0)) {
            Bytes content(frame.begin() + layout->data, frame.end());
            const std::string key =
                std::string(direction ? direction : "") + "/" +
                (std::holds_alternative<std::string>(peer) ? std::get<std::string>(peer)
                                                           : std::string());
            size_t end = 0;
            auto held = pieces.find(key);
            if (layout->radioData && held != pieces.end()) {
                held->second.insert(held->second.end(), content.begin(), content.end());
                if (unframeInverterPacket(held->second, whole, end)) {
                    inverter = &whole;
                    pieces.erase(held);
                } else {
                    piece = true;
                }
            } else if (layout->radioData && startsInverterPacket(content)) {
                if (unframeInverterPacket(content, whole, end)) {
                    inverter = &whole;
                } else {
                    pieces[key] = content;
                    piece = true;
                }
            } else if (layout->radioData && isText(content)) {
                text = printableText(content);
            } else if (!content.empty()) {
                data = hex(content.data(), content.size());
            }
        }
    }

    record.fields = {
        {"packet", int64_t{index}},
        {"time", timeText(packet.timestampNs)},
        {"time_ns", static_cast<int64_t>(packet.timestampNs)},
        {"direction", direction ? RecordValue{std::string(direction)} : RecordValue{nullptr}},
        {"api_id", framed ? RecordValue{int64_t{frame[0]}} : RecordValue{nullptr}},
        {"frame", layout   ? RecordValue{std::string(layout->name)}
                  : framed ? RecordValue{std::string("unknown frame")}
                           : RecordValue{std::string("bytes")}},
        {"frame_id", frameId},
        {"peer", peer},
        {"checksum_ok", framed ? RecordValue{sum == 0xFF} : RecordValue{nullptr}},
        {"at_command", atCommand},
        {"status", status},
    };
    addInverterFields(record.fields, inverter, record.turbine);
    record.fields.push_back({"piece", piece});
    record.fields.push_back({"text", text});
    record.fields.push_back({"data", framed ? data : RecordValue{hex(b.data(), b.size())}});
    record.fields.push_back(
        {"comment", packet.comment.empty() ? RecordValue{nullptr} : RecordValue{packet.comment}});
    return record;
}

std::string replayedPacketLine(const Record& r) {
    std::string line = std::to_string(*integerField(r, "packet")) + " " + *textField(r, "time");
    const std::string* direction = textField(r, "direction");
    line += " " + (direction ? (*direction == "in" ? std::string("in ") : *direction)
                             : std::string("?  "));
    line += " " + *textField(r, "frame");
    if (const int64_t* id = integerField(r, "frame_id")) line += " " + std::to_string(*id);
    if (const std::string* peer = textField(r, "peer"))
        line += (direction && *direction == "out" ? " to " : " from ") + *peer;
    if (const std::string* at = textField(r, "at_command")) line += " " + *at;
    if (const int64_t* status = integerField(r, "status")) {
        char text[16];
        std::snprintf(text, sizeof text, " status 0x%02x", static_cast<unsigned>(*status));
        line += text;
    }
    std::string content;
    if (const int64_t* address = integerField(r, "address")) {
        char head[96];
        std::snprintf(
            head, sizeof head, "inverter %lld service %lld seq %lld %s code 0x%04llx",
            static_cast<long long>(*address), static_cast<long long>(*integerField(r, "service")),
            static_cast<long long>(*integerField(r, "sequence")), textField(r, "kind")->c_str(),
            static_cast<unsigned long long>(*integerField(r, "code")));
        content = head;
        content += " words";
        const RecordIntegers* words = integersField(r, "words");
        if (!words || words->empty()) content += " -";
        for (int64_t w : words ? *words : RecordIntegers{}) {
            char word[8];
            std::snprintf(word, sizeof word, " %04llx", static_cast<unsigned long long>(w));
            content += word;
        }
        if (!flagField(r, "crc_ok")) content += " (CRC wrong)";
    } else if (flagField(r, "piece")) {
        content = "piece of an inverter packet";
    } else if (const std::string* text = textField(r, "text")) {
        content = "text \"" + *text + "\"";
    } else if (const std::string* data = textField(r, "data")) {
        content = "data " + *data;
    }
    if (!content.empty()) line += ": " + content;
    for (const NamedValue& f : r.fields)
        if (f.name == "checksum_ok" && std::holds_alternative<bool>(f.value) &&
            !std::get<bool>(f.value))
            line += " (checksum wrong)";
    if (const std::string* comment = textField(r, "comment")) {
        std::string oneLine = *comment;
        for (char& c : oneLine)
            if (c == '\n') c = ';';
        line += " [" + oneLine + "]";
    }
    return line;
}
