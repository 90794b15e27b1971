#include "firmware/boot_request_builder.h"

#include "core/settings.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"

void buildBootRequest(uint16_t code, BootForm form, std::initializer_list<uint32_t> words) {
    const bool bootloader = form == BootForm::Bootloader;
    const uint8_t service = bootloader ? kServiceBootloader : kServiceApplication;
    const uint32_t address = bootloader ? kBootloaderAddress : targetTurbine;
    const uint32_t sequence = takeSequenceNumber();
    if (words.size() == 0) {
        bootRequest.setHeader(code, service, sequence, address);
    } else {
        buildRequest(bootRequest, code, service, sequence, address, words);
    }
}

int32_t replyWord(uint32_t index) {
    const ByteView payload = packetDecoder().payload();
    if (payload.length < 2 * index + 2) return -1;
    return payload[2 * index] | (payload[2 * index + 1] << 8);
}
