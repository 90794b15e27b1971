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

BootQueryAnswer bootQuery(BootForm form, uint16_t word, const RequestRoute& route) {
    // The word may be the entry guard and the answer a confirmation.
    WithheldTrace secret;
    bool bootloader = form == BootForm::Bootloader;
    InverterRequest request;
    buildRequest(request, kBootQueryCode, bootloader ? kServiceBootloader : kServiceApplication,
                 takeSequenceNumber(), bootloader ? kBootloaderAddress : route.turbine, {word});
    BootQueryAnswer answer;
    answer.result = runTransaction(request, route.policy);
    if (answer.result) answer.word = bootReplyWord(answer.result.reply, kBootQueryCode);
    return answer;
}

ExchangeResult applicationRunning(const RequestRoute& route) {
    BootQueryAnswer answer = bootQuery(BootForm::Target, 0, route);
    if (answer.result && answer.word != kApplicationRunningState) return unconfirmed(answer.result);
    return answer.result;
}
