#include "protocol/boot_query.h"

#include "core/byte_reader.h"
#include "core/settings.h"
#include "core/trace_output.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"

int32_t bootReplyWord(uint16_t code) {
    PacketDecoder& decoder = packetDecoder();
    ByteView payload = decoder.payload();
    if (decoder.code() != code || payload.length < 2) return -1;
    ByteReader reader(payload);
    return reader.readWord16();
}

int32_t bootQuery(BootForm form, uint16_t word) {
    // The word may be the entry guard and the answer a confirmation.
    WithheldTrace secret;
    bool bootloader = form == BootForm::Bootloader;
    buildRequest(bootRequest, kBootQueryCode, bootloader ? kServiceBootloader : kServiceApplication,
                 takeSequenceNumber(), bootloader ? kBootloaderAddress : targetTurbine, {word});
    if (!runTransaction(bootRequest, timeout, retries)) return 0;
    return bootReplyWord(kBootQueryCode);
}

bool applicationRunning() {
    return bootQuery(BootForm::Target, 0) == kApplicationRunningState;
}
