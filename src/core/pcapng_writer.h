#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_view.h"
#include "core/pcapng_format.h"

// What the section header of a recording says about the run that made it.
struct SectionInfo {
    std::string application;            // shb_userappl: program and version
    std::vector<std::string> comments;  // one opt_comment each: device, speed, command line
    std::string interfaceName;          // if_name of the one interface; left out when empty
};

// A step of the writer: ok, or why not (the system's error text, naming the file).
struct PcapngWriteResult {
    bool ok = true;
    std::string reason;
};

// Writes a recording of the radio traffic as a pcapng file: one section, one
// interface of link type USER0 with nanosecond time stamps, and one Enhanced
// Packet Block per API frame, in the order they are written.
//
// Every block reaches the file in one write(2) from one buffer, so a run
// ended by SIGINT or SIGTERM (which only set the interrupt mark) leaves whole
// blocks up to the last packet written, and a kill at worst cuts the block
// being written, which the reader reports as a cut after every whole packet.
// Nothing is synced to the disk: a power loss can still cost what the kernel
// had not yet written back (up to the last half minute or so of packets with
// Linux's default writeback), and may leave a tail of zeros where the file
// had grown, which the reader reports as a malformed block after every whole
// packet before it.
//
// The first failure stops the recording: the writer closes the file and every
// later call returns that failure again without writing.
class PcapngWriter {
  public:
    PcapngWriter() = default;
    ~PcapngWriter();
    PcapngWriter(const PcapngWriter&) = delete;
    PcapngWriter& operator=(const PcapngWriter&) = delete;

    // Creates (or empties) the file at path and writes the section header and
    // the interface.  A recording already open is closed first.
    PcapngWriteResult open(const std::string& path, const SectionInfo& section);

    // One packet: its time in nanoseconds since 1970-01-01 UTC, the way it
    // went, its bytes and, when not empty, a comment.
    PcapngWriteResult writePacket(uint64_t timestampNs, Direction direction, const ByteView& bytes,
                                  std::string_view comment = {});

    // Closes the file; the result of close(2) is the last word on whether the
    // data went out (NFS reports a full disk there).
    PcapngWriteResult close();

    bool isOpen() const { return fd_ >= 0; }

  private:
    PcapngWriteResult fail(const std::string& reason);
    PcapngWriteResult writeBlocks();

    int fd_ = -1;
    std::string path_;
    uint64_t written_ = 0;        // the length of the file up to the last whole block
    std::vector<uint8_t> block_;  // the block (or blocks) of the next write
    PcapngWriteResult failure_;   // the first failure; ok while there is none
};
