// libFuzzer entry over radio address text (-z, ztar, set target): any bytes up
// to the first NUL, as a C string.  A refused text leaves the address alone;
// an accepted one has a network value that matches its two network bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "link/radio_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RadioAddress address;
    std::memset(address.ieee, 0xA5, sizeof address.ieee);
    address.network[0] = address.network[1] = 0xA5;
    address.networkValue = 0x1234;
    if (!parseRadioAddress(text.c_str(), address)) {
        for (uint8_t b : address.ieee) mustHold(b == 0xA5);
        mustHold(address.network[0] == 0xA5 && address.network[1] == 0xA5);
        mustHold(address.networkValue == 0x1234);
        return 0;
    }
    mustHold(address.networkValue == ((address.network[0] << 8) | address.network[1]));
    return 0;
}
