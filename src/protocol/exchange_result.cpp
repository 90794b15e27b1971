#include "protocol/exchange_result.h"

#include <cstdio>

#include "protocol/boot_query.h"

ExchangeResult tooShort(ExchangeResult result, uint32_t neededBytes) {
    result.status = ExchangeStatus::TooShort;
    result.neededBytes = neededBytes;
    return result;
}

ExchangeResult unconfirmed(ExchangeResult result) {
    result.status = ExchangeStatus::Unconfirmed;
    return result;
}

ExchangeResult fromTurbine(ExchangeResult result, uint32_t turbine) {
    if (!result.answered() || turbine == 0 || result.reply.address == turbine) return result;
    result.status = ExchangeStatus::OtherSender;
    result.namedTurbine = turbine;
    return result;
}

const char* deliveryStatusText(uint8_t status) {
    switch (status) {
        case 0x00:
            return "delivered";
        case 0x01:
            return "MAC ACK failure";
        case 0x02:
            return "CCA failure (channel busy)";
        case 0x15:
            return "invalid destination endpoint";
        case 0x21:
            return "network ACK failure";
        case 0x22:
            return "not joined to a network";
        case 0x23:
            return "addressed to itself";
        case 0x24:
            return "address not found";
        case 0x25:
            return "route not found";
        case 0x26:
            return "no neighbour relayed the broadcast";
        case 0x2B:
            return "invalid binding table index";
        case 0x2C:
        case 0x32:
            return "radio out of resources";
        case 0x74:
            return "payload too large";
        default:
            return "unknown delivery status";
    }
}

namespace {

// Codes from here on are the bootloader's own requests (boot, buffer).
constexpr uint16_t kFirstBootloaderCode = 0x8100;

// "turbine 12 at radio 0013a200-40000102", "the inverter at radio ..." for
// address 0 (whichever inverter the radio reaches), "the bootloader at ..."
// for the bootloader form.
std::string peer(const ExchangeResult& r) {
    const std::string radio = "radio " + radioAddressText(r.radio);
    if (!r.inverterRequest) return radio;
    if (r.turbine == kBootloaderAddress) return "the bootloader at " + radio;
    if (r.turbine == 0) return "the inverter at " + radio;
    return "turbine " + std::to_string(r.turbine) + " at " + radio;
}

std::string request(const ExchangeResult& r) {
    if (!r.inverterRequest) return "the message";
    char text[24];
    std::snprintf(text, sizeof text, "request 0x%04x", static_cast<unsigned>(r.code));
    return text;
}

std::string attempts(uint32_t n) {
    return std::to_string(n) + (n == 1 ? " attempt" : " attempts");
}

std::string delivery(const ExchangeResult& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%s (status 0x%02x)", deliveryStatusText(r.deliveryStatus),
                  static_cast<unsigned>(r.deliveryStatus));
    return text;
}

std::string answerer(const ExchangeResult& r) {
    if (!r.inverterRequest) return peer(r);
    if (r.reply.address == 0 || r.turbine == kBootloaderAddress) return peer(r);
    return "turbine " + std::to_string(r.reply.address) + " at radio " + radioAddressText(r.radio);
}

}  // namespace

std::string exchangeFailureReason(const ExchangeResult& r) {
    switch (r.status) {
        case ExchangeStatus::Answered:
        case ExchangeStatus::Interrupted:
        case ExchangeStatus::AdapterGone:
            return "";
        case ExchangeStatus::NotConnected:
            return "no link is open: " + request(r) + " to " + peer(r) + " was not sent";
        case ExchangeStatus::DeliveryFailed:
            return "the radio could not deliver " + request(r) + " to " + peer(r) + " in " +
                   attempts(r.attempts) + ": " + delivery(r);
        case ExchangeStatus::TooShort:
            return answerer(r) + " answered " + request(r) + " with " +
                   std::to_string(r.reply.bytes.size()) + " bytes, too short for its record (" +
                   std::to_string(r.neededBytes) + " needed)";
        case ExchangeStatus::Unconfirmed:
            return answerer(r) + " answered " + request(r) + " without confirming it";
        case ExchangeStatus::TurbineNotFound:
            return r.refusal;
        case ExchangeStatus::OtherSender:
            return "turbine " + std::to_string(r.namedTurbine) + " was asked, but " + answerer(r) +
                   " answered " + request(r) + "; nothing of it is shown";
        case ExchangeStatus::NoAnswer:
            break;
    }
    std::string reason =
        "no answer from " + peer(r) + " to " + request(r) + " after " + attempts(r.attempts);
    if (r.undelivered != 0) {
        reason += "; the radio could not deliver " + std::to_string(r.undelivered) +
                  " of them: " + delivery(r);
    }
    if (r.inverterRequest && r.turbine != kBootloaderAddress && r.code < kFirstBootloaderCode &&
        r.bootloaderEntered) {
        reason +=
            "; the inverter was put into its bootloader in this run and answers only "
            "bootloader requests there (leave it with 'boot exit')";
    }
    if (r.interfaceSelected != r.interfaceNeeded) {
        reason += std::string("; interface ") + r.interfaceSelected +
                  " is selected, this exchange needs interface " + r.interfaceNeeded + " (intf " +
                  r.interfaceNeeded + ")";
    }
    return reason;
}

CommandOutcome exchangeFailed(const ExchangeResult& result) {
    const std::string reason = exchangeFailureReason(result);
    if (reason.empty()) return CommandOutcome::Failed;
    return commandFailed(reason);
}

CommandOutcome exchangeFailed(const ExchangeResult& result, RecordWriter* writer,
                              const char* command) {
    if (writer) {
        std::string reason = exchangeFailureReason(result);
        if (reason.empty())
            reason = result.status == ExchangeStatus::AdapterGone
                         ? "the adapter " + result.goneAdapter + " is gone"
                         : "interrupted";
        writer->writeFailure({command, result.turbine, std::move(reason)});
    }
    return exchangeFailed(result);
}
