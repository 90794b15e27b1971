#include "core/pcapng_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000;
// A finer binary resolution would need more than 64 bits to turn into
// nanoseconds exactly; no capture tool writes one.
constexpr unsigned kFinestBinaryResolution = 34;
// The magic as a little-endian read sees it in a big-endian section.
constexpr uint32_t kByteOrderMagicSwapped = 0x4D3C2B1A;

uint16_t read16(const std::vector<uint8_t>& b, uint32_t at, bool bigEndian) {
    return bigEndian ? static_cast<uint16_t>(b[at] << 8 | b[at + 1])
                     : static_cast<uint16_t>(b[at + 1] << 8 | b[at]);
}

uint32_t read32(const std::vector<uint8_t>& b, uint32_t at, bool bigEndian) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t byte = b[at + (bigEndian ? i : 3 - i)];
        value = value << 8 | byte;
    }
    return value;
}

uint32_t paddedToFour(uint32_t length) {
    return (length + 3u) & ~3u;
}

std::string at(uint64_t offset) {
    return " at byte " + std::to_string(offset);
}

// Walks the options from `from` to the trailing length; `take` gets each
// option's code and value and returns false when it refused one.  False, with
// `fault` saying why, when an option runs past the end of its block.
template <class Take>
bool walkOptions(const std::vector<uint8_t>& block, uint32_t from, bool bigEndian, Take take,
                 std::string& fault) {
    const uint32_t end = static_cast<uint32_t>(block.size()) - 4;
    while (from + 4 <= end) {
        const uint16_t code = read16(block, from, bigEndian);
        const uint16_t length = read16(block, from + 2, bigEndian);
        if (code == pcapng::kEndOfOptions) return true;
        if (paddedToFour(length) > end - from - 4) {
            fault = "option " + std::to_string(code) + " of " + std::to_string(length) +
                    " bytes running past the end of its block";
            return false;
        }
        if (!take(code, ByteView(block.data() + from + 4, length))) return false;
        from += 4 + paddedToFour(length);
    }
    return true;
}

}  // namespace

void PcapngReader::malformed(const std::string& what) {
    if (stopped_) return;
    stopped_ = true;
    recording_.outcome = PcapngRecording::Outcome::Malformed;
    recording_.offset = blockStart_;
    recording_.reason = what + at(blockStart_);
}

// A block's header is its type and total length; a section header's also
// holds the magic, without which the length cannot be read.  Bytes are taken
// only up to what the current step needs, so block_ never holds more than the
// block it gathers.
void PcapngReader::receive(const ByteView& bytes) {
    uint32_t next = 0;
    // Each step asks again for what an earlier piece may already have brought.
    auto gather = [&](uint32_t upTo) {
        if (block_.size() >= upTo) return true;
        const uint32_t wanted = upTo - static_cast<uint32_t>(block_.size());
        const uint32_t available = bytes.length - next;
        const uint32_t n = wanted < available ? wanted : available;
        block_.insert(block_.end(), bytes.data + next, bytes.data + next + n);
        next += n;
        return block_.size() == upTo;
    };
    while (next < bytes.length && !stopped_) {
        if (blockLength_ == 0) {
            if (!gather(4)) return;
            const bool sectionHeader = read32(block_, 0, false) == pcapng::kSectionHeaderBlock;
            if (!inSection_ && !sectionHeader) {
                malformed("no pcapng section header (the file is no recording)");
                return;
            }
            if (!gather(sectionHeader ? 12 : 8)) return;
            if (sectionHeader) {
                const uint32_t magic = read32(block_, 8, false);
                if (magic == pcapng::kByteOrderMagic) {
                    bigEndian_ = false;
                } else if (magic == kByteOrderMagicSwapped) {
                    bigEndian_ = true;
                } else {
                    malformed("a section header without the byte-order magic");
                    return;
                }
            }
            const uint32_t length = read32(block_, 4, bigEndian_);
            if (length < pcapng::kBlockFraming || length % 4 != 0) {
                malformed("a block length of " + std::to_string(length) +
                          " (at least 12, a multiple of 4)");
                return;
            }
            if (length > pcapng::kLargestBlock) {
                malformed("a block of " + std::to_string(length) + " bytes (at most " +
                          std::to_string(pcapng::kLargestBlock) + ")");
                return;
            }
            blockLength_ = length;
            block_.reserve(length);
        }
        if (!gather(blockLength_)) return;
        takeBlock();
        blockStart_ += blockLength_;
        blockLength_ = 0;
        block_.clear();
    }
}

void PcapngReader::takeBlock() {
    const uint32_t trailing = read32(block_, blockLength_ - 4, bigEndian_);
    if (trailing != blockLength_) {
        malformed("a block whose lengths differ (" + std::to_string(blockLength_) +
                  " at its start, " + std::to_string(trailing) + " at its end)");
        return;
    }
    switch (read32(block_, 0, bigEndian_)) {
        case pcapng::kSectionHeaderBlock:
            readSectionHeader();
            return;
        case pcapng::kInterfaceDescriptionBlock:
            readInterface();
            return;
        case pcapng::kEnhancedPacketBlock:
            readPacket();
            return;
        default:
            return;  // statistics, name resolution, custom blocks: nothing a replay needs
    }
}

//   magic (4) | major (2) | minor (2) | section length (8) | options
bool PcapngReader::readSectionHeader() {
    if (blockLength_ < pcapng::kBlockFraming + pcapng::kSectionHeaderFixed) {
        malformed("a section header of " + std::to_string(blockLength_) + " bytes (at least 28)");
        return false;
    }
    const uint16_t major = read16(block_, 12, bigEndian_);
    const uint16_t minor = read16(block_, 14, bigEndian_);
    // A new major version may lay out its blocks differently: nothing after
    // it can be trusted.
    if (major != 1) {
        malformed("pcapng version " + std::to_string(major) + "." + std::to_string(minor) +
                  " (this reader takes version 1)");
        return false;
    }
    inSection_ = true;
    interfaces_.clear();  // interface numbers start again in every section
    const bool firstSection = ++sections_ == 1;
    std::string fault;
    const bool read = walkOptions(
        block_, 8 + pcapng::kSectionHeaderFixed, bigEndian_,
        [&](uint16_t code, const ByteView& value) {
            const std::string text(value.begin(), value.end());
            if (code == pcapng::kComment) recording_.sectionComments.push_back(text);
            if (code == pcapng::kUserApplication && firstSection) recording_.application = text;
            return true;
        },
        fault);
    if (!fault.empty()) malformed(fault);
    return read;
}

//   link type (2) | reserved (2) | snapshot length (4) | options
bool PcapngReader::readInterface() {
    if (blockLength_ < pcapng::kBlockFraming + pcapng::kInterfaceFixed) {
        malformed("an interface block of " + std::to_string(blockLength_) + " bytes (at least 20)");
        return false;
    }
    const uint16_t linkType = read16(block_, 8, bigEndian_);
    if (linkType != pcapng::kLinkTypeUser0) {
        malformed("an interface of link type " + std::to_string(linkType) +
                  " (a recording of radio frames is of link type 147, USER0)");
        return false;
    }
    Interface interface;
    std::string fault;
    const bool read = walkOptions(
        block_, 8 + pcapng::kInterfaceFixed, bigEndian_,
        [&](uint16_t code, const ByteView& value) {
            if (code != pcapng::kTimeResolution) return true;
            if (value.length < 1) {
                malformed("a time resolution option without its byte");
                return false;
            }
            const uint8_t exponent = value[0] & 0x7F;
            if (value[0] & 0x80) {
                if (exponent > kFinestBinaryResolution) {
                    malformed("a time resolution of 2^-" + std::to_string(exponent) +
                              " s (at most 2^-34)");
                    return false;
                }
                interface.unitsPerSecond = uint64_t{1} << exponent;
                return true;
            }
            if (exponent > 19) {  // 10^19 is the largest power of ten in 64 bits
                malformed("a time resolution of 10^-" + std::to_string(exponent) + " s");
                return false;
            }
            interface.unitsPerSecond = 1;
            for (uint8_t i = 0; i < exponent; ++i) interface.unitsPerSecond *= 10;
            return true;
        },
        fault);
    if (!fault.empty()) malformed(fault);
    if (read) interfaces_.push_back(interface);
    return read;
}

//   interface (4) | time high (4) | time low (4) | captured (4) | original (4) | data | options
bool PcapngReader::readPacket() {
    if (blockLength_ < pcapng::kBlockFraming + pcapng::kPacketFixed) {
        malformed("a packet block of " + std::to_string(blockLength_) + " bytes (at least 32)");
        return false;
    }
    const uint32_t interfaceId = read32(block_, 8, bigEndian_);
    if (interfaceId >= interfaces_.size()) {
        malformed("a packet on interface " + std::to_string(interfaceId) +
                  ", which its section does not describe");
        return false;
    }
    const uint64_t units = static_cast<uint64_t>(read32(block_, 12, bigEndian_)) << 32 |
                           read32(block_, 16, bigEndian_);
    const uint32_t captured = read32(block_, 20, bigEndian_);
    const uint32_t room = blockLength_ - pcapng::kBlockFraming - pcapng::kPacketFixed;
    if (captured > room) {
        malformed("a packet of " + std::to_string(captured) + " bytes in a block with room for " +
                  std::to_string(room));
        return false;
    }

    // Whole seconds and the rest apart, so neither product can overflow for
    // any resolution taken above.
    const uint64_t perSecond = interfaces_[interfaceId].unitsPerSecond;
    const uint64_t seconds = units / perSecond;
    const uint64_t rest = units % perSecond;
    if (seconds > (UINT64_MAX - kNanosecondsPerSecond) / kNanosecondsPerSecond) {
        malformed("a time stamp past the year 2554");
        return false;
    }
    const uint64_t fraction = perSecond <= (uint64_t{1} << kFinestBinaryResolution)
                                  ? rest * kNanosecondsPerSecond / perSecond
                                  : rest / (perSecond / kNanosecondsPerSecond);

    RecordedPacket packet;
    packet.timestampNs = seconds * kNanosecondsPerSecond + fraction;
    const uint32_t dataStart = 8 + pcapng::kPacketFixed;
    std::string fault;
    packet.bytes.assign(block_.begin() + dataStart, block_.begin() + dataStart + captured);
    const bool read = walkOptions(
        block_, dataStart + paddedToFour(captured), bigEndian_,
        [&](uint16_t code, const ByteView& value) {
            if (code == pcapng::kComment) {
                if (!packet.comment.empty()) packet.comment += '\n';
                packet.comment.append(value.begin(), value.end());
            } else if (code == pcapng::kPacketFlags) {
                if (value.length != 4) {
                    malformed("packet flags of " + std::to_string(value.length) + " bytes (4)");
                    return false;
                }
                const uint8_t direction = (bigEndian_ ? value[3] : value[0]) & 0x03;
                if (direction == static_cast<uint8_t>(Direction::Inbound)) {
                    packet.direction = Direction::Inbound;
                } else if (direction == static_cast<uint8_t>(Direction::Outbound)) {
                    packet.direction = Direction::Outbound;
                }
            }
            return true;
        },
        fault);
    if (!fault.empty()) malformed(fault);
    if (read) recording_.packets.push_back(std::move(packet));
    return read;
}

PcapngRecording PcapngReader::finish() {
    if (!stopped_) {
        if (!block_.empty()) {
            recording_.outcome = PcapngRecording::Outcome::Cut;
            recording_.offset = blockStart_;
            recording_.reason = "the file ends " + std::to_string(block_.size()) +
                                " bytes into the block" + at(blockStart_);
        } else if (!inSection_) {
            recording_.outcome = PcapngRecording::Outcome::Cut;
            recording_.offset = 0;
            recording_.reason = "the file ends before its section header";
        }
        stopped_ = true;
    }
    return std::move(recording_);
}

PcapngRecording readPcapng(const ByteView& bytes) {
    PcapngReader reader;
    reader.receive(bytes);
    return reader.finish();
}

PcapngRecording readPcapngFile(const std::string& path) {
    PcapngReader reader;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PcapngRecording recording;
        recording.outcome = PcapngRecording::Outcome::Unreadable;
        recording.reason = "cannot read recording " + path + ": " + std::strerror(errno);
        return recording;
    }
    uint8_t chunk[65536];
    uint64_t offset = 0;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        reader.receive(ByteView(chunk, static_cast<uint32_t>(n)));
        offset += static_cast<uint64_t>(n);
    }
    ::close(fd);
    PcapngRecording recording = reader.finish();
    if (error != 0 && recording.outcome != PcapngRecording::Outcome::Malformed) {
        recording.outcome = PcapngRecording::Outcome::Unreadable;
        recording.offset = offset;
        recording.reason = std::strerror(error) + at(offset);
    }
    if (!recording.reason.empty()) recording.reason = "recording " + path + ": " + recording.reason;
    return recording;
}

const char* pcapngOutcomeText(PcapngRecording::Outcome outcome) {
    switch (outcome) {
        case PcapngRecording::Outcome::Whole:
            return "";
        case PcapngRecording::Outcome::Cut:
            return "cut short";
        case PcapngRecording::Outcome::Malformed:
            return "malformed";
        case PcapngRecording::Outcome::Unreadable:
            return "unreadable";
    }
    return "";
}
