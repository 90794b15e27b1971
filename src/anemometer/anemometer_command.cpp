#include "anemometer/anemometer_command.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "anemometer/anemometer_query.h"
#include "anemometer/anemometer_reading.h"
#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/text_format.h"

namespace {

// The sub-words, read by the handler's own run; any other word is a message.
constexpr WordEntry kCountsWords[] = {
    {"count", nullptr, "[m]", "the counts record; m: machine form"},
    {"cnt", nullptr, "[m]", "the same as anem count"},
};
constexpr WordEntry kValuesWords[] = {
    {"v", nullptr, "[m]", "the values record; m: machine form"},
    {"val", nullptr, "[m]", "the same as anem v"},
    {"vals", nullptr, "[m]", "the same as anem v"},
};
constexpr WordEntry kAnemometerWords[] = {
    {"anem", nullptr, "<text>", "any other word goes to the anemometer; prints its answer line"},
    {"aero", nullptr, "", "the same as anem"},
    {"anmo", nullptr, "", "the same as anem"},
};

constexpr TableListing kAnemometerListings[] = {
    {"anem", 1, "anem", kCountsWords},
    {"anem", 2, "anem", kValuesWords},
    {"anem", 3, "", kAnemometerWords},
};

bool isCountsWord(uint32_t w) {
    return std::ranges::any_of(kCountsWords,
                               [w](const WordEntry& entry) { return entry.word == w; });
}

bool isValuesWord(uint32_t w) {
    return std::ranges::any_of(kValuesWords,
                               [w](const WordEntry& entry) { return entry.word == w; });
}

AnemometerCommand anemometerCommand;

}  // namespace

std::span<const TableListing> AnemometerCommand::listings() const {
    return kAnemometerListings;
}

bool AnemometerCommand::match(const char* word) {
    return findWord(kAnemometerWords, word) != nullptr;
}

CommandOutcome AnemometerCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    char sub[256];
    if (!args.getWord(sub, sizeof sub, false) || sub[0] == 0) {
        return commandNotUnderstood("anem needs counts, values or a message");
    }
    uint32_t w = commandWord(sub);
    RecordWriter* writer = context.session.writer;
    if (isCountsWord(w) || isValuesWord(w)) {
        char format = args.peek();
        const bool counts = isCountsWord(w);
        const char* command = counts ? "anem count" : "anem vals";
        const ExchangeResult result = counts ? askAnemometerCounts(context.session, context.target)
                                             : askAnemometerValues(context.session, context.target);
        if (!result) return exchangeFailed(result, writer, command);
        const AnemometerReading reading =
            counts ? anemometerCounts(result) : anemometerValues(result);
        const uint32_t turbine = context.target.turbine;
        if (counts) {
            writeResult(writer, countsRecord(command, turbine, reading),
                        countsText(reading, format));
        } else {
            writeResult(writer, valuesRecord(command, turbine, reading),
                        valuesText(reading, format));
        }
        return CommandOutcome::Done;
    }
    const ExchangeResult result =
        sendAnemometerMessage(context.session, context.target, ByteView(sub));
    if (!result) return exchangeFailed(result, writer, "anem");
    writeResult(writer,
                {"anem",
                 context.target.turbine,
                 {{"message", std::string(sub)}, {"answer", result.text.line}}},
                formatText("+ %s\n", result.text.line.c_str()));
    return CommandOutcome::Done;
}
