#pragma once
#include <cstdint>

// Fixed values that the inverter and bootloader firmware check before they act
// (security-code mask, guard words, confirmations).  They are shared secrets of
// the firmware, so they live here as settings and never as literals in the
// code.  The defaults are placeholders; real turbines need the values of their
// firmware, given through the environment (see docs/firmware-constants.md).
// No value is ever printed, traced or logged.
struct FirmwareConstants {
    uint16_t securityMask;       // TURBINECTL_SECURITY_MASK
    uint16_t stallGuard;         // TURBINECTL_STALL_GUARD
    uint16_t siteKeyGuard;       // TURBINECTL_SITEKEY_GUARD
    uint32_t siteKeyFactor;      // TURBINECTL_SITEKEY_FACTOR
    uint16_t spDefaultGuard;     // TURBINECTL_SP_DEFAULT_GUARD
    uint16_t spRecordGuard;      // TURBINECTL_SP_RECORD_GUARD
    uint16_t bootEntryGuard;     // TURBINECTL_BOOT_ENTRY_GUARD
    uint16_t bootEntryConfirm;   // TURBINECTL_BOOT_ENTRY_CONFIRM
    uint16_t bootExitConfirm;    // TURBINECTL_BOOT_EXIT_CONFIRM
    uint16_t haltResetGuard[2];  // TURBINECTL_HALT_RESET_GUARD, "first,second" in the order sent
};

// The placeholder defaults.
FirmwareConstants defaultFirmwareConstants();

// The defaults with the TURBINECTL_* overrides of the environment, into out.
// On a malformed value returns false, leaves out as it was and writes the
// name of the offending variable (never its value) into message.
bool loadFirmwareConstants(FirmwareConstants& out, char* message, unsigned size);

// The name (TURBINECTL_ without its prefix) of the 16-bit firmware constant
// that equals word, or nullptr.  Printers of answer words show the name in
// place of such a word, so that a reply echoing a constant does not reveal it.
const char* firmwareConstantName(const FirmwareConstants& constants, uint32_t word);
