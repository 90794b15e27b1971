#include "firmware/boot_request_builder.h"

#include "protocol/inverter_request.h"

void buildBootRequest(Session& session, const Target& target, InverterRequest& request,
                      uint16_t code, BootForm form, std::initializer_list<uint32_t> words) {
    const bool bootloader = form == BootForm::Bootloader;
    const uint8_t service = bootloader ? kServiceBootloader : kServiceApplication;
    const uint32_t address = bootloader ? kBootloaderAddress : target.turbine;
    const uint32_t sequence = session.sequence.take();
    // Every value goes out as its low 16 bits (a -1 as 0xFFFF, never as the
    // end of the list).
    request.setHeader(code, service, sequence, address);
    for (uint32_t word : words) request.appendWord(static_cast<uint16_t>(word));
}

int32_t replyWord(const OwnedReply& reply, uint32_t index) {
    const ByteView payload = reply.payload();
    if (payload.length < 2 * index + 2) return -1;
    return payload[2 * index] | (payload[2 * index + 1] << 8);
}
