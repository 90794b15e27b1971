#include "anemometer/anemometer_command.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "anemometer/anemometer_query.h"
#include "anemometer/anemometer_reading.h"
#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "core/text_format.h"

namespace {

constexpr uint32_t kCountsWords[] = {commandWord("coun"), commandWord("cnt")};
constexpr uint32_t kValuesWords[] = {commandWord("v"), commandWord("val"), commandWord("vals")};

bool isCountsWord(uint32_t w) {
    return std::ranges::find(kCountsWords, w) != std::end(kCountsWords);
}

bool isValuesWord(uint32_t w) {
    return std::ranges::find(kValuesWords, w) != std::end(kValuesWords);
}

AnemometerCommand anemometerCommand;

}  // namespace

bool AnemometerCommand::match(const char* word) {
    uint32_t w = commandWord(word);
    return w == commandWord("anem") || w == commandWord("aero") || w == commandWord("anmo");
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

std::vector<uint32_t> anemometerSubWords() {
    std::vector<uint32_t> words(std::begin(kCountsWords), std::end(kCountsWords));
    words.insert(words.end(), std::begin(kValuesWords), std::end(kValuesWords));
    return words;
}
