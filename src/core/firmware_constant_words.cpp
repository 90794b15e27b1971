#include "core/firmware_constant_words.h"

std::vector<FirmwareConstantWord> firmwareConstantWords(const FirmwareConstants& c) {
    return {
        {"BOOT_ENTRY_CONFIRM", c.bootEntryConfirm},
        {"BOOT_EXIT_CONFIRM", c.bootExitConfirm},
        {"BOOT_ENTRY_GUARD", c.bootEntryGuard},
        {"SECURITY_MASK", c.securityMask},
        {"STALL_GUARD", c.stallGuard},
        {"SITEKEY_GUARD", c.siteKeyGuard},
        {"SP_DEFAULT_GUARD", c.spDefaultGuard},
        {"SP_RECORD_GUARD", c.spRecordGuard},
        {"HALT_RESET_GUARD_1", c.haltResetGuard[0]},
        {"HALT_RESET_GUARD_2", c.haltResetGuard[1]},
        // The site key word is the sequence number times the factor; the
        // factor's low half is what a packet could give away.
        {"SITEKEY_FACTOR", static_cast<uint16_t>(c.siteKeyFactor & 0xFFFF)},
    };
}

std::string_view firmwareConstantWordName(const FirmwareConstants& constants, uint16_t word) {
    for (const FirmwareConstantWord& w : firmwareConstantWords(constants))
        if (w.value == word) return w.name;
    return {};
}

bool firmwareConstantWordValue(const FirmwareConstants& constants, std::string_view name,
                               uint16_t& value) {
    for (const FirmwareConstantWord& w : firmwareConstantWords(constants)) {
        if (w.name != name) continue;
        value = w.value;
        return true;
    }
    return false;
}
