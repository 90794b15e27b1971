#include "recording/replay_command.h"

#include <cstdio>
#include <string>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/pcapng_reader.h"
#include "output/json_record_writer.h"
#include "protocol/session.h"
#include "recording/replayed_packet.h"

ReplayCommand replayCommand;

namespace {

constexpr size_t kPathSize = 4096;

// Read by the handler's own run.
constexpr WordEntry kReplayWords[] = {
    {"replay", nullptr, "<FILE.pcapng> [--json]",
     "prints a recording made with --record: a line per API frame with its time, direction "
     "and the inverter packet or text inside; --json an object per frame"},
};

constexpr TableListing kReplayListings[] = {{"replay", 1, "", kReplayWords}};

}  // namespace

std::span<const TableListing> ReplayCommand::listings() const {
    return kReplayListings;
}

bool ReplayCommand::match(const char* word) {
    return findWord(kReplayWords, word) != nullptr;
}

// Every whole packet is printed before a fault is named: a recording cut by
// a power loss or a kill still shows what it holds, and the command fails
// (exit status 2) with the offset where the file stops making sense.
CommandOutcome ReplayCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    char path[kPathSize] = {};
    const PathTaken taken = args.getPath(path, sizeof path);
    if (taken == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    if (taken == PathTaken::Missing || path[0] == 0)
        return commandNotUnderstood("replay needs a recording file (replay FILE [--json])");
    bool json = false;
    while (args.hasMore()) {
        const std::string word(args.peekWord());
        if (word != "--json") return commandNotUnderstood("replay: unknown word '" + word + "'");
        args.skip();
        json = true;
    }

    const PcapngRecording recording = readPcapngFile(path);
    if (recording.outcome == PcapngRecording::Outcome::Unreadable)
        return commandFailed(recording.reason);
    // A file that fails in its first block is no recording at all.
    if (recording.outcome != PcapngRecording::Outcome::Whole && recording.offset == 0)
        return commandFailed(recording.reason);

    JsonRecordWriter ownWriter(stdout);
    RecordWriter* writer = context.session.writer ? context.session.writer
                           : json                 ? &ownWriter
                                                  : nullptr;
    ReplayedPacketDecoder decoder;
    uint32_t index = 0;
    for (const RecordedPacket& packet : recording.packets) {
        const Record record = decoder.decode(packet, ++index);
        if (writer) {
            writer->writeRecord(record);
        } else {
            std::printf("%s\n", replayedPacketLine(record).c_str());
        }
    }
    std::fflush(stdout);
    if (recording.outcome == PcapngRecording::Outcome::Whole) {
        if (writer == &ownWriter && ownWriter.takeLostOutput().lost)
            return commandFailed(std::string("replay ") + path + ": a JSON line was lost");
        return CommandOutcome::Done;
    }
    return commandFailed(recording.reason +
                         "; whole packets before it: " + std::to_string(recording.packets.size()));
}
