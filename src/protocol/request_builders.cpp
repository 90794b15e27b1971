#include "protocol/inverter_request.h"

void buildRequest(InverterRequest& request, uint16_t code, uint8_t service, uint32_t sequence,
                  uint32_t address, std::initializer_list<uint32_t> words) {
    request.setHeader(code, service, sequence, address);
    for (uint32_t word : words) {
        if (word == kArgsEnd) break;
        request.appendWord(static_cast<uint16_t>(word));
    }
}
