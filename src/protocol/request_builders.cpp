#include "protocol/inverter_request.h"
#include "protocol/packet_framer.h"

void buildRequest(InverterRequest& request, uint16_t code, uint8_t service, uint32_t sequence,
                  uint32_t address, std::initializer_list<uint32_t> words) {
    request.setHeader(code, service, sequence, address);
    for (uint32_t word : words) {
        if (word == kArgsEnd) break;
        request.appendWord(static_cast<uint16_t>(word));
    }
}

// Frames while building, without the intermediate packet: the same bytes as
// buildRequest followed by wireForm.
void buildFramedRequest(ByteBuffer& out, const SecurityState& security, uint16_t code,
                        uint8_t service, uint32_t sequence, uint32_t address,
                        std::initializer_list<uint32_t> words) {
    PacketFramer framer(out);
    framer.appendByte(static_cast<uint8_t>(address));
    framer.appendByte(static_cast<uint8_t>(address >> 8));
    framer.appendByte(static_cast<uint8_t>(address >> 16));
    framer.appendByte(service);
    uint8_t sequenceByte = static_cast<uint8_t>(sequence & 0x3F);
    framer.appendByte(sequenceByte);
    framer.appendWord(code);
    framer.appendWord(securityCode(security, sequenceByte));
    for (uint32_t word : words) {
        if (word == kArgsEnd) break;
        framer.appendWord(static_cast<uint16_t>(word));
    }
    framer.finish();
}
