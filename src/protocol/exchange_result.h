#pragma once
#include <cstdint>
#include <string>

#include "cli/command_outcome.h"
#include "cli/record_writer.h"
#include "link/radio_address.h"
#include "protocol/packet_interfaces.h"

// What became of one request.
enum class ExchangeStatus {
    Answered,         // the answer is in `reply` (or `text`)
    NoAnswer,         // no answer in any attempt
    DeliveryFailed,   // the radio reported every attempt undelivered
    TooShort,         // answered, but too short to hold what the request asks for
    Unconfirmed,      // answered, but the answer does not confirm the request
    NotConnected,     // no link is open, nothing was sent
    AdapterGone,      // the adapter went away (now or before): nothing more was sent
    TurbineNotFound,  // the named turbine is on none of the site's modules: nothing was sent
    OtherSender,      // answered, but by another turbine than the one named
    Interrupted,      // the run was interrupted before an answer came
};

// The outcome of one request with what a person needs to act on a failure:
// where it went, how often, and what the radio said.
struct ExchangeResult {
    ExchangeStatus status = ExchangeStatus::NoAnswer;
    // An inverter request (0x10 ...) with a readable header; else plain bytes
    // such as an anemometer query or a text message.
    bool inverterRequest = false;
    uint16_t code = 0;
    uint32_t turbine = 0;  // the inverter address the request named
    RadioAddress radio;    // the radio module it was sent to
    uint32_t attempts = 0;
    // Attempts the radio reported undelivered, and the last such status.
    uint32_t undelivered = 0;
    uint8_t deliveryStatus = 0;
    // The inverter interface in force ('s' or 'a') and the one the exchange
    // needs; a mismatch explains a missing answer.
    char interfaceSelected = 's';
    char interfaceNeeded = 's';
    // The answer of an inverter request (Answered, TooShort, Unconfirmed): its
    // sender and a copy of its payload, which later exchanges leave alone.
    OwnedReply reply;
    // The answer of a text exchange (the anemometer, text messages): its line
    // and block, copied the same way.
    TextReply text;
    // TooShort: payload bytes the record needs.
    uint32_t neededBytes = 0;
    // TurbineNotFound: why (which turbine, what the site holds).
    std::string refusal;
    // AdapterGone: the path of the adapter that went.
    std::string goneAdapter;
    // OtherSender: the turbine that was named.
    uint32_t namedTurbine = 0;
    // This run put the inverter into its bootloader and has not taken it out
    // again: a missing answer to an application request is explained by it.
    bool bootloaderEntered = false;

    bool answered() const { return status == ExchangeStatus::Answered; }
    explicit operator bool() const { return answered(); }
};

// The same result marked as an answer too short for its record.
ExchangeResult tooShort(ExchangeResult result, uint32_t neededBytes);
// The same result marked as an answer that does not confirm the request.
ExchangeResult unconfirmed(ExchangeResult result);

// The same result marked as failed unless the answer came from `turbine`: a
// request to inverter 0 is answered by whichever inverter sits behind the
// radio module, and a command that names a turbine must not report another.
// Turbine 0 names none; a result that is no answer stays as it is.
ExchangeResult fromTurbine(ExchangeResult result, uint32_t turbine);

// The radio's transmit delivery status in words ("network ACK failure").
const char* deliveryStatusText(uint8_t status);

// One line saying why the request failed, naming the turbine, the radio
// module, the attempts and what the radio said; empty for an answered
// request, for an interrupted run (the interruption is reported once for
// the whole run) and for an adapter that is gone (said once, by the program
// entry or the reopen: every later request fails the same way).
std::string exchangeFailureReason(const ExchangeResult& result);

// Writes the reason (when there is one) as a "turbinectl: " line on standard
// error and returns Failed: what a command does with a failed request.
CommandOutcome exchangeFailed(const ExchangeResult& result);

// The same for a command whose result is a record: with a writer, the reason
// also goes out as the command's failure record, naming the turbine the
// request went to ("interrupted" when the run was cut short, "the adapter
// <path> is gone" when it went; neither has a reason line of its own here).
CommandOutcome exchangeFailed(const ExchangeResult& result, RecordWriter* writer,
                              const char* command);
