#include "core/pcapng_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/write_all.h"

namespace {

// Recordings are written little-endian whatever the host, so the same run
// gives the same bytes everywhere; the magic tells a reader the order.
void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void padToFour(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

//   code (2) | length n (2) | n value bytes | zeros to a multiple of 4
void putOption(std::vector<uint8_t>& out, uint16_t code, const void* value, uint16_t length) {
    put16(out, code);
    put16(out, length);
    const auto* bytes = static_cast<const uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + length);
    padToFour(out);
}

void putTextOption(std::vector<uint8_t>& out, uint16_t code, std::string_view text) {
    putOption(out, code, text.data(), static_cast<uint16_t>(text.size()));
}

void putEndOfOptions(std::vector<uint8_t>& out) {
    put16(out, pcapng::kEndOfOptions);
    put16(out, 0);
}

// Starts a block at the end of out; the returned place is handed to endBlock.
size_t beginBlock(std::vector<uint8_t>& out, uint32_t type) {
    const size_t start = out.size();
    put32(out, type);
    put32(out, 0);  // the total length, known at the end
    return start;
}

void endBlock(std::vector<uint8_t>& out, size_t start) {
    const auto total = static_cast<uint32_t>(out.size() - start + 4);
    set32(out, start + 4, total);
    put32(out, total);
}

// An option value's length is 16 bits wide.
bool fitsAnOption(std::string_view text) {
    return text.size() <= 0xFFFF;
}

std::string tooLongText(const char* what, size_t length) {
    return std::string(what) + " of " + std::to_string(length) +
           " bytes is longer than a pcapng option holds (65535)";
}

}  // namespace

PcapngWriter::~PcapngWriter() {
    close();
}

PcapngWriteResult PcapngWriter::fail(const std::string& reason) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    failure_ = PcapngWriteResult{false, reason};
    return failure_;
}

PcapngWriteResult PcapngWriter::open(const std::string& path, const SectionInfo& section) {
    close();
    path_ = path;
    failure_ = PcapngWriteResult{};
    written_ = 0;
    if (!fitsAnOption(section.application)) {
        return fail(tooLongText("the application text", section.application.size()));
    }
    for (const std::string& comment : section.comments) {
        if (!fitsAnOption(comment)) return fail(tooLongText("a section comment", comment.size()));
    }
    if (!fitsAnOption(section.interfaceName)) {
        return fail(tooLongText("the interface name", section.interfaceName.size()));
    }

    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return fail("cannot create recording " + path + ": " + std::strerror(errno));

    block_.clear();
    size_t start = beginBlock(block_, pcapng::kSectionHeaderBlock);
    put32(block_, pcapng::kByteOrderMagic);
    put16(block_, 1);           // major version
    put16(block_, 0);           // minor version
    put32(block_, 0xFFFFFFFF);  // section length -1: not known while recording
    put32(block_, 0xFFFFFFFF);
    if (!section.application.empty()) {
        putTextOption(block_, pcapng::kUserApplication, section.application);
    }
    for (const std::string& comment : section.comments) {
        putTextOption(block_, pcapng::kComment, comment);
    }
    putEndOfOptions(block_);
    endBlock(block_, start);

    start = beginBlock(block_, pcapng::kInterfaceDescriptionBlock);
    put16(block_, pcapng::kLinkTypeUser0);
    put16(block_, 0);  // reserved
    put32(block_, 0);  // no snapshot length: every frame is kept whole
    if (!section.interfaceName.empty()) {
        putTextOption(block_, pcapng::kInterfaceName, section.interfaceName);
    }
    const uint8_t nanoseconds = 9;
    putOption(block_, pcapng::kTimeResolution, &nanoseconds, 1);
    putEndOfOptions(block_);
    endBlock(block_, start);

    // Both headers in one write: a kill cannot leave a section without its
    // interface, which no reader could place a packet in.
    return writeBlocks();
}

PcapngWriteResult PcapngWriter::writePacket(uint64_t timestampNs, Direction direction,
                                            const ByteView& bytes, std::string_view comment) {
    if (!failure_.ok) return failure_;
    if (fd_ < 0) return PcapngWriteResult{false, "no recording is open"};
    // A packet the format cannot hold is refused alone; the recording goes on.
    if (!fitsAnOption(comment)) {
        return PcapngWriteResult{false, tooLongText("a packet comment", comment.size())};
    }
    // type, lengths, fixed part, data and its padding, flags, comment, end of options
    const uint64_t blockLength = pcapng::kBlockFraming + pcapng::kPacketFixed +
                                 ((bytes.length + 3ull) & ~3ull) + 8 + 4 +
                                 (comment.empty() ? 0 : 4 + ((comment.size() + 3) & ~size_t{3}));
    if (blockLength > pcapng::kLargestBlock) {
        return PcapngWriteResult{false, "a packet of " + std::to_string(bytes.length) +
                                            " bytes is too long for recording " + path_};
    }

    block_.clear();
    const size_t start = beginBlock(block_, pcapng::kEnhancedPacketBlock);
    put32(block_, 0);  // interface 0, the only one
    put32(block_, static_cast<uint32_t>(timestampNs >> 32));
    put32(block_, static_cast<uint32_t>(timestampNs));
    put32(block_, bytes.length);  // captured
    put32(block_, bytes.length);  // original: nothing is cut
    block_.insert(block_.end(), bytes.data, bytes.data + bytes.length);
    padToFour(block_);
    const uint32_t flags = static_cast<uint32_t>(direction);
    const uint8_t flagBytes[4] = {static_cast<uint8_t>(flags), 0, 0, 0};
    putOption(block_, pcapng::kPacketFlags, flagBytes, 4);
    if (!comment.empty()) putTextOption(block_, pcapng::kComment, comment);
    putEndOfOptions(block_);
    endBlock(block_, start);
    return writeBlocks();
}

// A block the system took only part of is cut off again, so the file still
// ends with a whole block for the next reader.
PcapngWriteResult PcapngWriter::writeBlocks() {
    if (writeAll(fd_, block_.data(), block_.size())) {
        written_ += block_.size();
        return PcapngWriteResult{};
    }
    const std::string reason = "cannot write recording " + path_ + ": " + std::strerror(errno);
    // A device or a pipe cannot be cut back, and keeps nothing to take back.
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) &&
        ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
        return fail(reason + "; its last block may be cut");
    }
    return fail(reason);
}

PcapngWriteResult PcapngWriter::close() {
    if (fd_ < 0) return failure_;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        failure_ = PcapngWriteResult{
            false, "cannot write recording " + path_ + ": " + std::strerror(errno)};
    }
    return failure_;
}
