#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_word.h"
#include "cli/record_writer.h"
#include "core/byte_reader.h"
#include "core/settings.h"
#include "firmware/boot_subcommands.h"
#include "firmware/buffer_requests.h"
#include "firmware/buffer_self_test.h"
#include "firmware/subcommand_outcome.h"
#include "firmware/subcommand_table.h"
#include "protocol/packet_interfaces.h"

namespace {

// The read answer: first word | second word | data bytes.
constexpr uint32_t kReadHeaderBytes = 4;

CommandOutcome done() {
    return CommandOutcome::Done;
}


CommandOutcome load(CommandArgs& args) {
    int32_t page = 0;
    if (!args.getInt(page)) return commandNotUnderstood("buffer load needs a page number");
    const ExchangeResult result = bufferLoad(static_cast<uint32_t>(page) & 0xFFFF);
    if (!result) return subcommandFailed(result, "buffer load");
    return subcommandAnswered("buffer load", {{"page", static_cast<int64_t>(page)}},
                    [&] { std::printf("+ page %d loaded to buffer\n", page); });
}

CommandOutcome store(CommandArgs& args) {
    int32_t page = 0;
    int32_t crc = 0;
    if (!args.getInt(page) || !args.getInt(crc))
        return commandNotUnderstood("buffer stor needs a page number and a CRC");
    const ExchangeResult result =
        bufferStore(static_cast<uint32_t>(page) & 0xFFFF, static_cast<uint32_t>(crc));
    if (!result) return subcommandFailed(result, "buffer stor");
    return subcommandAnswered("buffer stor",
                    {{"page", static_cast<int64_t>(page)}, {"crc", static_cast<int64_t>(crc)}},
                    [&] { std::printf("+ page %d recorded\n", page); });
}

// Reads `length` at `offset` and prints the answer's two words; Done only
// when something was read.
CommandOutcome readAndPrintHeader(CommandArgs& args, const char* word) {
    const int32_t length = intArgument(args, 0);
    const int32_t offset = intArgument(args, 0);
    if (length == 0) return commandNotUnderstood(std::string("buffer ") + word + " needs a length");
    const ExchangeResult result =
        bufferRead(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    if (!result) return exchangeFailed(result);
    const ByteView payload = packetDecoder().payload();
    ByteReader header(payload);
    const int first = header.readWord16();
    const int second = header.readWord16();
    std::printf("+ read %d - %d\n", first, second);
    return done();
}

ByteView readData() {
    const ByteView payload = packetDecoder().payload();
    if (payload.length <= kReadHeaderBytes) return ByteView();
    return ByteView(payload.data + kReadHeaderBytes, payload.length - kReadHeaderBytes);
}

CommandOutcome read(CommandArgs& args) {
    const CommandOutcome outcome = readAndPrintHeader(args, "read");
    if (outcome != CommandOutcome::Done) return outcome;
    const ByteView data = readData();
    for (uint32_t i = 0; i < data.length; ++i) {
        std::printf(" %02x", data[i]);
        if (i % 16 == 15 || i + 1 == data.length) std::printf("\n");
    }
    return done();
}

// The data as 16-bit words, low byte first; a lone last byte shows as a word
// of its own.
CommandOutcome value(CommandArgs& args) {
    const CommandOutcome outcome = readAndPrintHeader(args, "value");
    if (outcome != CommandOutcome::Done) return outcome;
    const ByteView data = readData();
    const uint32_t words = (data.length + 1) / 2;
    for (uint32_t w = 0; w < words; ++w) {
        const uint32_t at = 2 * w;
        const int word = data[at] | (at + 1 < data.length ? data[at + 1] << 8 : 0);
        std::printf(" %04d,", word);
        if (w % 8 == 7 || w + 1 == words) std::printf("\n");
    }
    return done();
}

CommandOutcome write(CommandArgs& args) {
    const int32_t offset = intArgument(args, 0);
    std::vector<uint8_t> bytes;
    int32_t byte = 0;
    while (args.getInt(byte)) bytes.push_back(static_cast<uint8_t>(byte & 0xFF));
    if (bytes.empty()) return commandNotUnderstood("buffer write needs an offset and bytes");
    if (bytes.size() % 2 != 0) {
        std::printf("- the buffer takes whole words: give an even number of bytes\n");
        return CommandOutcome::NotUnderstood;
    }
    const ExchangeResult result = bufferWrite(
        static_cast<uint32_t>(offset), ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    if (!result) return subcommandFailed(result, "buffer write");
    return subcommandAnswered(
        "buffer write",
        {{"offset", static_cast<int64_t>(offset)}, {"bytes", static_cast<int64_t>(bytes.size())}},
        [&] { std::printf("+ wrote %d bytes\n", static_cast<int>(bytes.size())); });
}

CommandOutcome fill(CommandArgs& args) {
    const int32_t pattern = intArgument(args, 0);
    const int32_t length = intArgument(args, 0);
    const int32_t offset = intArgument(args, 0);
    if (length == 0) return commandNotUnderstood("buffer fill needs a pattern and a length");
    const ExchangeResult result =
        bufferFill(static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                   static_cast<uint32_t>(pattern));
    if (!result) return subcommandFailed(result, "buffer fill");
    return subcommandAnswered("buffer fill",
                    {{"pattern", static_cast<int64_t>(pattern)},
                     {"length", static_cast<int64_t>(length)},
                     {"offset", static_cast<int64_t>(offset)}},
                    [&] { std::printf("+ fill (%04x)\n", static_cast<unsigned>(pattern)); });
}

CommandOutcome crc(CommandArgs&) {
    int32_t value = -1;
    const ExchangeResult result = bufferCrc(value);
    if (!result) return subcommandFailed(result, "buffer crc");
    return subcommandAnswered("buffer crc", {{"crc", static_cast<int64_t>(value)}},
                    [&] { std::printf("+ buffer crc (%04x) %d\n", value, value); });
}

// A negative length has nothing to test, like 0.
CommandOutcome test(CommandArgs& args) {
    const int32_t pattern = intArgument(args, 0);
    const int32_t length = intArgument(args, 0);
    const int32_t page = intArgument(args, 0);
    if (pattern == 0 || length <= 0)
        return commandNotUnderstood("buffer test needs a pattern other than 0 and a length");
    if (bufferSelfTest(pattern, length, page)) return done();
    return commandFailed("flash buffer test on page " + std::to_string(page) + " failed");
}

CommandOutcome help(CommandArgs&) {
    std::printf(
        "& buffer <cmd>:\n"
        "  load <pg>, stor <pg/crc> ;\n"
        "  read <len,off>, write <of/[]>, fill <pat/len,off>, crc, test <pat/len,pg> \n");
    return done();
}

// "crc", "val", "wri" and "fil" are exact words; the others take every word
// that begins with their four letters.
constexpr Subcommand kBufferSubcommands[] = {
    {commandWord("load"), load},  {commandWord("stor"), store}, {commandWord("read"), read},
    {commandWord("valu"), value}, {commandWord("val"), value},  {commandWord("writ"), write},
    {commandWord("wri"), write},  {commandWord("fill"), fill},  {commandWord("fil"), fill},
    {commandWord("crc"), crc},    {commandWord("test"), test},  {commandWord("help"), help},
};

}  // namespace

CommandOutcome runBufferSubcommand(const char* word, CommandArgs& args) {
    return runSubcommand(kBufferSubcommands, "buffer", word, args);
}

std::vector<uint32_t> bufferSubWords() {
    return subcommandWords(kBufferSubcommands);
}
