#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "core/pcapng_format.h"

// One packet of a recording.
struct RecordedPacket {
    uint64_t timestampNs = 0;            // since 1970-01-01 UTC
    std::optional<Direction> direction;  // none when the block does not say
    std::vector<uint8_t> bytes;
    std::string comment;  // several comments joined by line ends
};

// What a pcapng file holds, up to where it could be read.
struct PcapngRecording {
    enum class Outcome {
        Whole,       // every block read to the end of the file
        Cut,         // the file ends inside a block (a run killed mid-write, a copy cut short)
        Malformed,   // a block no pcapng writer would write, or one this reader cannot
                     // take (another major version, link type or time resolution)
        Unreadable,  // the system would not give the file
    };

    Outcome outcome = Outcome::Whole;
    std::string application;                   // shb_userappl of the first section
    std::vector<std::string> sectionComments;  // of every section, in order
    std::vector<RecordedPacket> packets;       // every whole packet before any fault
    uint64_t offset = 0;  // where the cut or malformed block starts in the file
    std::string reason;   // empty for Whole
};

// Reads a recording from bytes given in pieces of any size, as a file or a
// fuzzer hands them over, holding at most one block at a time.  Blocks of a
// type it does not know and options it does not know are skipped; packets on
// an interface of another link type than USER0 are refused, since nothing of
// turbinectl could tell what they hold.  Sections may be little- or
// big-endian.  Every length is checked against the block before a byte is
// taken, so no input reads outside what was given.
class PcapngReader {
  public:
    void receive(const ByteView& bytes);
    // The input ends here: a block still incomplete makes the recording Cut.
    PcapngRecording finish();

  private:
    struct Interface {
        uint64_t unitsPerSecond = 1000000;  // if_tsresol, microseconds when absent
    };

    void takeBlock();
    bool readSectionHeader();
    bool readInterface();
    bool readPacket();
    void malformed(const std::string& what);

    PcapngRecording recording_;
    std::vector<uint8_t> block_;  // the block being gathered
    uint32_t blockLength_ = 0;    // its total length, 0 while its header is incomplete
    uint64_t blockStart_ = 0;     // its offset in the file
    bool bigEndian_ = false;
    bool inSection_ = false;
    unsigned sections_ = 0;
    std::vector<Interface> interfaces_;
    bool stopped_ = false;  // a fault was found: what follows is not read
};

// The whole recording in memory (tests, fuzzing).
PcapngRecording readPcapng(const ByteView& bytes);

// The recording in the file at path, read a piece at a time.
PcapngRecording readPcapngFile(const std::string& path);

// "cut short" / "malformed" / "unreadable"; empty for Whole.
const char* pcapngOutcomeText(PcapngRecording::Outcome outcome);
