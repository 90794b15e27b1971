#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_output.h"
#include "cli/command_word.h"
#include "core/byte_reader.h"
#include "core/text_format.h"
#include "firmware/boot_subcommands.h"
#include "firmware/buffer_requests.h"
#include "firmware/buffer_self_test.h"
#include "firmware/subcommand_outcome.h"
#include "firmware/subcommand_table.h"

namespace {

// The read answer: first word | second word | data bytes.
constexpr uint32_t kReadHeaderBytes = 4;

CommandOutcome done() {
    return CommandOutcome::Done;
}

CommandOutcome load(CommandContext& context, CommandArgs& args) {
    int32_t page = 0;
    if (!args.getInt(page)) return commandNotUnderstood("buffer load needs a page number");
    const ExchangeResult result =
        bufferLoad(context.session, context.target, static_cast<uint32_t>(page) & 0xFFFF);
    if (!result) return subcommandFailed(context, result, "buffer load");
    return subcommandAnswered(context, "buffer load", {{"page", static_cast<int64_t>(page)}},
                              formatText("+ page %d loaded to buffer\n", page));
}

CommandOutcome store(CommandContext& context, CommandArgs& args) {
    int32_t page = 0;
    int32_t crc = 0;
    if (!args.getInt(page) || !args.getInt(crc))
        return commandNotUnderstood("buffer stor needs a page number and a CRC");
    const ExchangeResult result =
        bufferStore(context.session, context.target, static_cast<uint32_t>(page) & 0xFFFF,
                    static_cast<uint32_t>(crc));
    if (!result) return subcommandFailed(context, result, "buffer stor");
    return subcommandAnswered(
        context, "buffer stor",
        {{"page", static_cast<int64_t>(page)}, {"crc", static_cast<int64_t>(crc)}},
        formatText("+ page %d recorded\n", page));
}

// What a read of the buffer gave: the answer's two words and its data.
struct BufferReadAnswer {
    int32_t length = 0;
    int32_t offset = 0;
    int first = 0;
    int second = 0;
    std::vector<uint8_t> data;
};

// Reads `length` at `offset`; Done only when something was read.  A failure
// is reported here, as the command `buffer <word>` under --json.
CommandOutcome readBuffer(CommandContext& context, CommandArgs& args, const char* word,
                          BufferReadAnswer& answer) {
    answer.length = intArgument(args, 0);
    answer.offset = intArgument(args, 0);
    const std::string command = std::string("buffer ") + word;
    if (answer.length == 0) return commandNotUnderstood(command + " needs a length");
    const ExchangeResult result =
        bufferRead(context.session, context.target, static_cast<uint32_t>(answer.offset),
                   static_cast<uint32_t>(answer.length));
    if (!result) return subcommandFailed(context, result, command.c_str());
    const ByteView payload = result.reply.payload();
    ByteReader header(payload);
    answer.first = header.readWord16();
    answer.second = header.readWord16();
    if (payload.length > kReadHeaderBytes)
        answer.data.assign(payload.begin() + kReadHeaderBytes, payload.end());
    return done();
}

// The fields both read words share; the data follows under its own name.
NamedValues readFields(const BufferReadAnswer& answer, const char* listName, RecordIntegers list) {
    return {{"length", static_cast<int64_t>(answer.length)},
            {"offset", static_cast<int64_t>(answer.offset)},
            {"first_word", static_cast<int64_t>(answer.first)},
            {"second_word", static_cast<int64_t>(answer.second)},
            {listName, std::move(list)}};
}

std::string readHeaderText(const BufferReadAnswer& answer) {
    return formatText("+ read %d - %d\n", answer.first, answer.second);
}

// The bytes sixteen to a line, " %02x" each.
std::string dataBytesText(const std::vector<uint8_t>& data) {
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        appendText(text, " %02x", data[i]);
        if (i % 16 == 15 || i + 1 == data.size()) text += "\n";
    }
    return text;
}

// The words eight to a line, " %04d," each.
std::string dataWordsText(const RecordIntegers& words) {
    std::string text;
    for (size_t w = 0; w < words.size(); ++w) {
        appendText(text, " %04d,", static_cast<int>(words[w]));
        if (w % 8 == 7 || w + 1 == words.size()) text += "\n";
    }
    return text;
}

CommandOutcome read(CommandContext& context, CommandArgs& args) {
    BufferReadAnswer answer;
    const CommandOutcome outcome = readBuffer(context, args, "read", answer);
    if (outcome != CommandOutcome::Done) return outcome;
    const std::vector<uint8_t>& data = answer.data;
    return subcommandAnswered(context, "buffer read",
                              readFields(answer, "data", RecordIntegers(data.begin(), data.end())),
                              readHeaderText(answer) + dataBytesText(data));
}

// The data as 16-bit words, low byte first; a lone last byte shows as a word
// of its own.
CommandOutcome value(CommandContext& context, CommandArgs& args) {
    BufferReadAnswer answer;
    const CommandOutcome outcome = readBuffer(context, args, "value", answer);
    if (outcome != CommandOutcome::Done) return outcome;
    const std::vector<uint8_t>& data = answer.data;
    RecordIntegers words;
    for (size_t at = 0; at < data.size(); at += 2)
        words.push_back(data[at] | (at + 1 < data.size() ? data[at + 1] << 8 : 0));
    return subcommandAnswered(context, "buffer value", readFields(answer, "values", words),
                              readHeaderText(answer) + dataWordsText(words));
}

CommandOutcome write(CommandContext& context, CommandArgs& args) {
    const int32_t offset = intArgument(args, 0);
    std::vector<uint8_t> bytes;
    int32_t byte = 0;
    while (args.getInt(byte)) bytes.push_back(static_cast<uint8_t>(byte & 0xFF));
    if (bytes.empty()) return commandNotUnderstood("buffer write needs an offset and bytes");
    if (bytes.size() % 2 != 0) {
        writeText(context.session.writer,
                  "- the buffer takes whole words: give an even number of bytes\n");
        return CommandOutcome::NotUnderstood;
    }
    // A write of more than one radio frame streams them under the run's window.
    const Target streamed =
        context.target.withPolicy(context.target.policy.withFrameWindow(kRunWindow));
    const ExchangeResult result =
        bufferWrite(context.session, streamed, static_cast<uint32_t>(offset),
                    ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    if (!result) return subcommandFailed(context, result, "buffer write");
    return subcommandAnswered(
        context, "buffer write",
        {{"offset", static_cast<int64_t>(offset)}, {"bytes", static_cast<int64_t>(bytes.size())}},
        formatText("+ wrote %d bytes\n", static_cast<int>(bytes.size())));
}

CommandOutcome fill(CommandContext& context, CommandArgs& args) {
    const int32_t pattern = intArgument(args, 0);
    const int32_t length = intArgument(args, 0);
    const int32_t offset = intArgument(args, 0);
    if (length == 0) return commandNotUnderstood("buffer fill needs a pattern and a length");
    const ExchangeResult result =
        bufferFill(context.session, context.target, static_cast<uint32_t>(offset),
                   static_cast<uint32_t>(length), static_cast<uint32_t>(pattern));
    if (!result) return subcommandFailed(context, result, "buffer fill");
    return subcommandAnswered(context, "buffer fill",
                              {{"pattern", static_cast<int64_t>(pattern)},
                               {"length", static_cast<int64_t>(length)},
                               {"offset", static_cast<int64_t>(offset)}},
                              formatText("+ fill (%04x)\n", static_cast<unsigned>(pattern)));
}

CommandOutcome crc(CommandContext& context, CommandArgs&) {
    int32_t value = -1;
    const ExchangeResult result = bufferCrc(context.session, context.target, value);
    if (!result) return subcommandFailed(context, result, "buffer crc");
    return subcommandAnswered(context, "buffer crc", {{"crc", static_cast<int64_t>(value)}},
                              formatText("+ buffer crc (%04x) %d\n", value, value));
}

// A negative length has nothing to test, like 0.
CommandOutcome test(CommandContext& context, CommandArgs& args) {
    const int32_t pattern = intArgument(args, 0);
    const int32_t length = intArgument(args, 0);
    const int32_t page = intArgument(args, 0);
    if (pattern == 0 || length <= 0)
        return commandNotUnderstood("buffer test needs a pattern other than 0 and a length");
    // The step lines go out as each step is done; the record, when the test
    // passed, says it in one object.
    RecordWriter* writer = context.session.writer;
    const auto stepLine = [writer](std::string_view line) { writeText(writer, line); };
    if (bufferSelfTest(context.session, context.target, pattern, length, page, stepLine)) {
        return subcommandAnswered(context, "buffer test",
                                  {{"pattern", static_cast<int64_t>(pattern)},
                                   {"length", static_cast<int64_t>(length)},
                                   {"page", static_cast<int64_t>(page)}},
                                  "");
    }
    return subcommandFailedWith(context, "buffer test",
                                "flash buffer test on page " + std::to_string(page) + " failed");
}

CommandOutcome help(CommandContext&, CommandArgs&) {
    std::printf(
        "& buffer <cmd>:\n"
        "  load <pg>, stor <pg/crc> ;\n"
        "  read <len,off>, write <of/[]>, fill <pat/len,off>, crc, test <pat/len,pg> \n");
    return done();
}

// "crc", "val", "wri" and "fil" are exact words; the others take every word
// that begins with their four letters.
constexpr WordEntry kBufferSubcommands[] = {
    {"load", load, "<page>", "copies the flash page into the buffer"},
    {"store", store, "<page> <crc>", "stores the buffer into the page; crc is the buffer's"},
    {"read", read, "<length> <offset>", "reads length bytes from the word offset, in hex"},
    {"value", value, "<length> <offset>", "as buffer read, shown as 16-bit words"},
    {"val", value, "<length> <offset>", "the same as buffer value"},
    {"write", write, "<offset> <byte>...", "writes an even number of bytes at the word offset"},
    {"wri", write, "<offset> <byte>...", "the same as buffer write"},
    {"fill", fill, "<pattern> <length> <offset>", "fills length words from the offset"},
    {"fil", fill, "<pattern> <length> <offset>", "the same as buffer fill"},
    {"crc", crc, "", "CRC of the whole buffer"},
    {"test", test, "<pattern> <length> <page>", "buffer self-test; overwrites the page"},
    {"help", help, "", "the short help of buffer"},
};

}  // namespace

CommandOutcome runBufferSubcommand(const char* word, CommandArgs& args, CommandContext& context) {
    return runSubcommand(kBufferSubcommands, "buffer", word, args, context);
}

std::span<const WordEntry> bufferSubcommandWords() {
    return kBufferSubcommands;
}
