#include <cstdio>
#include <vector>

#include "cli/command_word.h"
#include "core/byte_reader.h"
#include "firmware/boot_subcommands.h"
#include "firmware/buffer_requests.h"
#include "firmware/buffer_self_test.h"
#include "protocol/packet_interfaces.h"

namespace {

// The read answer: first word | second word | data bytes.
constexpr uint32_t kReadHeaderBytes = 4;

void load(CommandArgs& args) {
    int32_t page = 0;
    if (!args.getInt(page)) return;
    if (bufferLoad(static_cast<uint32_t>(page) & 0xFFFF)) {
        std::printf("+ page %d loaded to buffer\n", page);
    }
}

void store(CommandArgs& args) {
    int32_t page = 0;
    int32_t crc = 0;
    if (!args.getInt(page) || !args.getInt(crc)) return;
    if (bufferStore(static_cast<uint32_t>(page) & 0xFFFF, static_cast<uint32_t>(crc))) {
        std::printf("+ page %d recorded\n", page);
    }
}

// Reads `length` at `offset` and prints the answer's two words; false when
// nothing was read.
bool readAndPrintHeader(CommandArgs& args) {
    const int32_t length = intArgument(args, 0);
    const int32_t offset = intArgument(args, 0);
    if (length == 0) return false;
    if (!bufferRead(static_cast<uint32_t>(offset), static_cast<uint32_t>(length))) return false;
    const ByteView payload = packetDecoder().payload();
    ByteReader header(payload);
    const int first = header.readWord16();
    const int second = header.readWord16();
    std::printf("+ read %d - %d\n", first, second);
    return true;
}

ByteView readData() {
    const ByteView payload = packetDecoder().payload();
    if (payload.length <= kReadHeaderBytes) return ByteView();
    return ByteView(payload.data + kReadHeaderBytes, payload.length - kReadHeaderBytes);
}

void read(CommandArgs& args) {
    if (!readAndPrintHeader(args)) return;
    const ByteView data = readData();
    for (uint32_t i = 0; i < data.length; ++i) {
        std::printf(" %02x", data[i]);
        if (i % 16 == 15 || i + 1 == data.length) std::printf("\n");
    }
}

// The data as 16-bit words, low byte first; a lone last byte shows as a word
// of its own.
void value(CommandArgs& args) {
    if (!readAndPrintHeader(args)) return;
    const ByteView data = readData();
    const uint32_t words = (data.length + 1) / 2;
    for (uint32_t w = 0; w < words; ++w) {
        const uint32_t at = 2 * w;
        const int word = data[at] | (at + 1 < data.length ? data[at + 1] << 8 : 0);
        std::printf(" %04d,", word);
        if (w % 8 == 7 || w + 1 == words) std::printf("\n");
    }
}

void write(CommandArgs& args) {
    const int32_t offset = intArgument(args, 0);
    std::vector<uint8_t> bytes;
    int32_t byte = 0;
    while (args.getInt(byte)) bytes.push_back(static_cast<uint8_t>(byte & 0xFF));
    if (bytes.empty()) return;
    if (bytes.size() % 2 != 0) {
        std::printf("- the buffer takes whole words: give an even number of bytes\n");
        return;
    }
    if (bufferWrite(static_cast<uint32_t>(offset),
                    ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())))) {
        std::printf("+ wrote %d bytes\n", static_cast<int>(bytes.size()));
    }
}

void fill(CommandArgs& args) {
    const int32_t pattern = intArgument(args, 0);
    const int32_t length = intArgument(args, 0);
    const int32_t offset = intArgument(args, 0);
    if (length == 0) return;
    if (bufferFill(static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                   static_cast<uint32_t>(pattern))) {
        std::printf("+ fill (%04x)\n", static_cast<unsigned>(pattern));
    }
}

void crc(CommandArgs&) {
    const int32_t value = bufferCrc();
    if (value >= 0) std::printf("+ buffer crc (%04x) %d\n", value, value);
}

// A negative length has nothing to test, like 0.
void test(CommandArgs& args) {
    const int32_t pattern = intArgument(args, 0);
    const int32_t length = intArgument(args, 0);
    const int32_t page = intArgument(args, 0);
    if (pattern == 0 || length <= 0) return;
    bufferSelfTest(pattern, length, page);
}

void help(CommandArgs&) {
    std::printf(
        "& buffer <cmd>:\n"
        "  load <pg>, stor <pg/crc> ;\n"
        "  read <len,off>, write <of/[]>, fill <pat/len,off>, crc, test <pat/len,pg> \n");
}

struct Subcommand {
    uint32_t word;
    void (*run)(CommandArgs&);
};

// "crc", "val", "wri" and "fil" are exact words; the others take every word
// that begins with their four letters.
constexpr Subcommand kBufferSubcommands[] = {
    {commandWord("load"), load},  {commandWord("stor"), store}, {commandWord("read"), read},
    {commandWord("valu"), value}, {commandWord("val"), value},  {commandWord("writ"), write},
    {commandWord("wri"), write},  {commandWord("fill"), fill},  {commandWord("fil"), fill},
    {commandWord("crc"), crc},    {commandWord("test"), test},  {commandWord("help"), help},
};

}  // namespace

void runBufferSubcommand(const char* word, CommandArgs& args) {
    const uint32_t key = commandWord(word);
    for (const Subcommand& s : kBufferSubcommands) {
        if (s.word == key) {
            s.run(args);
            return;
        }
    }
}

std::vector<uint32_t> bufferSubWords() {
    std::vector<uint32_t> words;
    for (const Subcommand& s : kBufferSubcommands) words.push_back(s.word);
    return words;
}
