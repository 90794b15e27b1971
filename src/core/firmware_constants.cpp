#include "core/firmware_constants.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

FirmwareConstants defaultFirmwareConstants() {
    FirmwareConstants c{};
    c.securityMask = 0x5A3C;
    c.stallGuard = 0x57A1;
    c.siteKeyGuard = 0x51E7;
    c.siteKeyFactor = 0x2F1B;
    c.spDefaultGuard = 0xDEF0;
    c.spRecordGuard = 0xEC0D;
    c.bootEntryGuard = 0xB007;
    c.bootEntryConfirm = 0x00B1;
    c.bootExitConfirm = 0x00E1;
    c.haltResetGuard[0] = 0x4A17;
    c.haltResetGuard[1] = 0x7E57;
    return c;
}

namespace {

// strtoul(s, 0, 0) over the whole text (blanks around it allowed); false for
// an empty text, trailing garbage, a sign, or a value above max.
bool parseValue(const char* text, unsigned long max, unsigned long& out, const char** rest) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || v > max) return false;
    while (*end == ' ' || *end == '\t') ++end;
    out = v;
    *rest = end;
    return true;
}

struct Entry {
    const char* name;
    uint16_t* word;
    uint32_t* longValue;
};

}  // namespace

bool loadFirmwareConstants(FirmwareConstants& out, char* message, unsigned size) {
    FirmwareConstants c = defaultFirmwareConstants();
    const Entry entries[] = {
        {"TURBINECTL_SECURITY_MASK", &c.securityMask, nullptr},
        {"TURBINECTL_STALL_GUARD", &c.stallGuard, nullptr},
        {"TURBINECTL_SITEKEY_GUARD", &c.siteKeyGuard, nullptr},
        {"TURBINECTL_SITEKEY_FACTOR", nullptr, &c.siteKeyFactor},
        {"TURBINECTL_SP_DEFAULT_GUARD", &c.spDefaultGuard, nullptr},
        {"TURBINECTL_SP_RECORD_GUARD", &c.spRecordGuard, nullptr},
        {"TURBINECTL_BOOT_ENTRY_GUARD", &c.bootEntryGuard, nullptr},
        {"TURBINECTL_BOOT_ENTRY_CONFIRM", &c.bootEntryConfirm, nullptr},
        {"TURBINECTL_BOOT_EXIT_CONFIRM", &c.bootExitConfirm, nullptr},
    };
    for (const Entry& e : entries) {
        const char* text = std::getenv(e.name);
        if (!text) continue;
        unsigned long v = 0;
        const char* rest = nullptr;
        unsigned long max = e.word ? 0xFFFFul : 0xFFFFFFFFul;
        if (!parseValue(text, max, v, &rest) || *rest != 0) {
            std::snprintf(message, size, "%s is not a number from 0 to %lu", e.name, max);
            return false;
        }
        if (e.word)
            *e.word = static_cast<uint16_t>(v);
        else
            *e.longValue = static_cast<uint32_t>(v);
    }
    if (const char* text = std::getenv("TURBINECTL_HALT_RESET_GUARD")) {
        unsigned long first = 0, second = 0;
        const char* rest = nullptr;
        bool ok = parseValue(text, 0xFFFF, first, &rest) && *rest == ',' &&
                  parseValue(rest + 1, 0xFFFF, second, &rest) && *rest == 0;
        if (!ok) {
            std::snprintf(message, size,
                          "TURBINECTL_HALT_RESET_GUARD must be two numbers from 0 to 65535 "
                          "separated by a comma");
            return false;
        }
        c.haltResetGuard[0] = static_cast<uint16_t>(first);
        c.haltResetGuard[1] = static_cast<uint16_t>(second);
    }
    out = c;
    return true;
}

// The confirmations come first: a reply word is far more likely to be one of
// them than a guard, and a value shared by two constants gets the first name.
const char* firmwareConstantName(const FirmwareConstants& c, uint32_t word) {
    const struct {
        uint32_t value;
        const char* name;
    } names[] = {
        {c.bootEntryConfirm, "BOOT_ENTRY_CONFIRM"},
        {c.bootExitConfirm, "BOOT_EXIT_CONFIRM"},
        {c.bootEntryGuard, "BOOT_ENTRY_GUARD"},
        {c.securityMask, "SECURITY_MASK"},
        {c.stallGuard, "STALL_GUARD"},
        {c.siteKeyGuard, "SITEKEY_GUARD"},
        {c.spDefaultGuard, "SP_DEFAULT_GUARD"},
        {c.spRecordGuard, "SP_RECORD_GUARD"},
        {c.haltResetGuard[0], "HALT_RESET_GUARD"},
        {c.haltResetGuard[1], "HALT_RESET_GUARD"},
    };
    for (const auto& n : names)
        if (n.value == word) return n.name;
    return nullptr;
}
