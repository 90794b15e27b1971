#include "setpoints/setpoint_requests.h"

#include <vector>

#include "core/byte_reader.h"
#include "core/firmware_constants.h"
#include "core/trace_output.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"

namespace {

constexpr uint16_t kCodeSerial = 0x0221;
constexpr uint16_t kCodeElementWrite = 0x5812;
constexpr uint16_t kCodeRecord = 0x5820;
constexpr uint16_t kCodeRestoreDefaults = 0x5822;
constexpr uint16_t kCodeCalculateCrcs = 0x5823;
constexpr uint16_t kCodeTableRead = 0x5824;

// A table read answers up to 204 bytes over several radio frames.
constexpr uint32_t kTableReadTimeoutMs = 3200;

ExchangeResult send(Session& session, const Target& target, uint16_t code,
                    std::initializer_list<uint32_t> words, uint32_t timeoutMs,
                    const ReplyEcho& echo = ReplyEcho::none()) {
    const uint32_t sequence = session.sequence.take();
    InverterRequest request;
    if (words.size() == 0) {
        request.setHeader(code, kServiceApplication, sequence, target.turbine);
    } else {
        buildRequest(request, code, kServiceApplication, sequence, target.turbine, words);
    }
    return runTransaction(session, target.withPolicy(target.policy.withTimeout(timeoutMs)), request,
                          echo);
}

}  // namespace

// Answer payload: t | len | element 0 | element 1 | ... each 16 bits, low
// byte first.  t is data of the inverter's own, shown as received: some
// inverters answer table 3 with t 2, so it does not say which table answered.
// The table is the one asked for; the request's code, sequence number and
// turbine tie the answer to it.
// An inverter that does not return sequence numbers leaves nothing but the
// code to tie an answer to its request, so a late answer to an earlier table
// read passes for this one's.  Its tables are then read until two answers in
// a row agree: a late answer to another table is followed by this table's own.
// A late answer and its duplicate would agree, so an answer identical to the
// one taken for another table counts as that table's and is read past.
constexpr int kAgreementReads = 4;

ExchangeResult readSetpointTable(Session& session, const Target& target, int table, uint32_t* words,
                                 int maxWords, int& stored) {
    stored = 0;
    ExchangeResult result;
    std::vector<uint16_t> previous;
    bool readBefore = false;
    for (int read = 0; read < kAgreementReads; ++read) {
        result = send(session, target, kCodeTableRead, {argumentWord(table)}, kTableReadTimeoutMs);
        if (!result) return result;
        std::vector<uint16_t> answer;
        ByteReader reader(result.reply.payload());
        while (reader.remaining() >= 2) answer.push_back(reader.readWord16());
        ReplyMatcher& matcher = session.decoder.matcher;
        const bool tied = matcher.sequenceEcho() != SequenceEcho::NotEchoed;
        if (!tied && matcher.takenForAnother(kCodeTableRead, static_cast<uint32_t>(table),
                                             result.reply.payload())) {
            readBefore = false;
            continue;
        }
        if (tied || (readBefore && answer == previous)) {
            matcher.noteTaken(kCodeTableRead, static_cast<uint32_t>(table), result.reply.payload());
            for (uint16_t word : answer) {
                if (stored >= maxWords) break;
                words[stored++] = word;
            }
            return result;
        }
        previous = std::move(answer);
        readBefore = true;
    }
    return unconfirmed(result);
}

ExchangeResult setSetpointElement(Session& session, const Target& target, int table, int index,
                                  int value) {
    return send(session, target, kCodeElementWrite,
                {argumentWord(table), argumentWord(index), argumentWord(value)},
                target.policy.timeoutMs);
}

ElementWrites writeSetpointElements(Session& session, const Target& target,
                                    const std::vector<ElementWrite>& writes,
                                    const std::function<void()>& afterEach) {
    constexpr int kElementPauseMs = 100;
    ElementWrites result;
    for (const ElementWrite& write : writes) {
        if (result.written > 0) session.link.pause(kElementPauseMs);
        const ExchangeResult written =
            setSetpointElement(session, target, write.table, write.index, write.value);
        if (!written) {
            result.failure = written;
            return result;
        }
        ++result.written;
        if (afterEach) afterEach();
    }
    return result;
}

ExchangeResult setInverterSerial(Session& session, const Target& target, int serial) {
    return send(session, target, kCodeSerial, {argumentWord(serial), argumentWord(serial >> 16)},
                target.policy.timeoutMs);
}

ExchangeResult restoreSetpointDefaults(Session& session, const Target& target) {
    WithheldTrace secret(session.link.withheldTraces);  // the guard word
    return send(session, target, kCodeRestoreDefaults, {session.constants.spDefaultGuard},
                target.policy.timeoutMs);
}

ExchangeResult calculateSetpointCrcs(Session& session, const Target& target) {
    return send(session, target, kCodeCalculateCrcs, {}, target.policy.timeoutMs);
}

ExchangeResult recordSetpoints(Session& session, const Target& target) {
    WithheldTrace secret(session.link.withheldTraces);  // the guard word
    return send(session, target, kCodeRecord, {session.constants.spRecordGuard, 1},
                target.policy.timeoutMs);
}

int readFirstSetpoint(Session& session, const Target& target, int table) {
    uint32_t words[3];
    int stored = 0;
    if (!readSetpointTable(session, target, table, words, 3, stored) || stored < 3) return -1;
    return static_cast<int>(words[2]);
}
