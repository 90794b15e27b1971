#include "protocol/reply_match.h"

#include <algorithm>

#include "protocol/packet_interfaces.h"

namespace {

uint64_t sequenceBit(uint32_t sequence) {
    return uint64_t{1} << (sequence & 0x3F);
}

}  // namespace

ReplyEcho ReplyEcho::word(int32_t offset, uint32_t value) {
    ReplyEcho echo;
    echo.words[0] = PayloadEcho{true, offset, static_cast<uint16_t>(value)};
    return echo;
}

ReplyEcho ReplyEcho::words2(int32_t offset1, uint32_t value1, int32_t offset2, uint32_t value2) {
    ReplyEcho echo = word(offset1, value1);
    echo.words[1] = PayloadEcho{true, offset2, static_cast<uint16_t>(value2)};
    return echo;
}

// The echo is judged only on a payload that holds every echoed word: a short
// answer is the caller's to judge, and a tail-relative word of a short answer
// would land on another field.
bool ReplyEcho::heldBy(const ByteView& payload) const {
    uint32_t positions[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const PayloadEcho& w = words[i];
        if (!w.used) continue;
        int64_t at = w.offset >= 0 ? w.offset : static_cast<int64_t>(payload.length) + w.offset;
        if (at < 0 || at + 2 > static_cast<int64_t>(payload.length)) return true;
        positions[i] = static_cast<uint32_t>(at);
    }
    for (int i = 0; i < 2; ++i) {
        if (!words[i].used) continue;
        const uint32_t pos = positions[i];
        if (static_cast<uint16_t>(payload[pos] | (payload[pos + 1] << 8)) != words[i].value)
            return false;
    }
    return true;
}

void ReplyMatcher::begin(uint16_t code, uint32_t address, const ReplyEcho& echo) {
    awaited = AwaitedReply{};
    awaited.active = true;
    awaited.code = code;
    awaited.address = address;
    awaited.echo = echo;
}

void ReplyMatcher::addAttempt(uint32_t sequence) {
    awaited.sequences |= sequenceBit(sequence);
}

void ReplyMatcher::end() {
    earlierSequences |= awaited.sequences;
    awaited = AwaitedReply{};
}

ReplyVerdict ReplyMatcher::judge(const ReplyHeader& header, const ByteView& payload) const {
    if (header.kind != kKindReply || header.code != awaited.code) return ReplyVerdict::Stale;
    if (awaited.address != 0 && header.address != awaited.address) return ReplyVerdict::Stale;
    if (!awaited.echo.heldBy(payload)) return ReplyVerdict::Stale;
    const bool ours = (awaited.sequences & sequenceBit(header.sequence)) != 0;
    switch (echoState) {
        case SequenceEcho::Echoed:
            return ours ? ReplyVerdict::Answer : ReplyVerdict::Stale;
        case SequenceEcho::NotEchoed:
            return ReplyVerdict::Answer;
        case SequenceEcho::Unknown:
            break;
    }
    if (ours) return ReplyVerdict::Answer;
    // Sequence 0 is also what an inverter that does not return the sequence
    // puts in its place, so a run whose first request went out with 0 cannot
    // tell from it a late answer to that request: such a reply is held back
    // like any foreign one, and only a reply with a sequence of this request
    // is taken before it.
    if (header.sequence == 0) return ReplyVerdict::Candidate;
    // A sequence an earlier request of this run went out with explains the
    // reply as a late answer to that request.
    if (earlierSequences & sequenceBit(header.sequence)) return ReplyVerdict::Stale;
    return ReplyVerdict::Candidate;
}

// Sequence 0 proves nothing: an inverter that does not return the sequence
// may well put 0 in its place.
void ReplyMatcher::noteAnswer(const ReplyHeader& header) {
    if (echoState == SequenceEcho::Unknown && header.sequence != 0 &&
        (awaited.sequences & sequenceBit(header.sequence)))
        echoState = SequenceEcho::Echoed;
}

// A surplus packet (a duplicate, a broadcast answered by several turbines)
// is not taken as a late one arriving: it would hide an owed reply still on
// its way.
void ReplyMatcher::noteOwed(uint32_t attempts, uint32_t packets) {
    if (attempts > packets) owedReplies += attempts - packets;
}

void ReplyMatcher::noteTaken(uint16_t code, uint32_t argument, const ByteView& payload) {
    for (TakenAnswer& taken : takenAnswers) {
        if (taken.code == code && taken.argument == argument) {
            taken.payload.assign(payload.data, payload.data + payload.length);
            return;
        }
    }
    takenAnswers.push_back(TakenAnswer{
        code, argument, std::vector<uint8_t>(payload.data, payload.data + payload.length)});
}

bool ReplyMatcher::takenForAnother(uint16_t code, uint32_t argument,
                                   const ByteView& payload) const {
    for (const TakenAnswer& taken : takenAnswers)
        if (taken.code == code && taken.argument != argument &&
            std::equal(taken.payload.begin(), taken.payload.end(), payload.data,
                       payload.data + payload.length))
            return true;
    return false;
}

void ReplyMatcher::adoptCandidate() {
    echoState = SequenceEcho::NotEchoed;
}
