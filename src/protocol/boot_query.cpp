#include "protocol/boot_query.h"

#include "core/byte_reader.h"
#include "core/trace_output.h"
#include "protocol/inverter_request.h"
#include "protocol/transaction.h"

int32_t bootReplyWord(const OwnedReply& reply, uint16_t code) {
    const ByteView payload = reply.payload();
    if (reply.code != code || payload.length < 2) return -1;
    ByteReader reader(payload);
    return reader.readWord16();
}

BootQueryAnswer bootQuery(Session& session, const Target& target, BootForm form, uint16_t word) {
    // The word may be the entry guard and the answer a confirmation.
    WithheldTrace secret(session.link.withheldTraces);
    bool bootloader = form == BootForm::Bootloader;
    InverterRequest request;
    buildRequest(request, kBootQueryCode, bootloader ? kServiceBootloader : kServiceApplication,
                 session.sequence.take(), bootloader ? kBootloaderAddress : target.turbine, {word});
    BootQueryAnswer answer;
    answer.result = runTransaction(session, target, request);
    if (answer.result) answer.word = bootReplyWord(answer.result.reply, kBootQueryCode);
    return answer;
}

ExchangeResult applicationRunning(Session& session, const Target& target) {
    BootQueryAnswer answer = bootQuery(session, target, BootForm::Target, 0);
    if (answer.result && answer.word != kApplicationRunningState) return unconfirmed(answer.result);
    return answer.result;
}
