#include "firmware/boot_subcommands.h"

#include <cstdio>
#include <memory>

#include "cli/command_word.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/settings.h"
#include "firmware/application_info.h"
#include "firmware/boot_requests.h"
#include "firmware/coff_image.h"
#include "firmware/console_programming_listener.h"
#include "firmware/image_programmer.h"
#include "protocol/packet_interfaces.h"

namespace {

constexpr int32_t kDefaultChunkBytes = 128;
constexpr size_t kPathSize = 1024;

// " %d," for each 16-bit word of the last reply; a word that equals a
// firmware constant is shown by the constant's name (after entering, the
// status word is the entry confirmation).
void printReplyWords() {
    const ByteView payload = packetDecoder().payload();
    for (uint32_t i = 0; i + 1 < payload.length; i += 2) {
        const uint32_t word = payload[i] | (payload[i + 1] << 8);
        if (const char* name = firmwareConstantName(word))
            std::printf(" %s,", name);
        else
            std::printf(" %d,", static_cast<int>(word));
    }
    std::printf("\n");
}

// "%02x" for each byte of the last reply; a 16-bit word that equals a
// firmware constant is shown as "<NAME>" instead of its four digits.
void printReplyBytes() {
    const ByteView payload = packetDecoder().payload();
    uint32_t i = 0;
    for (; i + 1 < payload.length; i += 2) {
        if (const char* name = firmwareConstantName(payload[i] | (payload[i + 1] << 8)))
            std::printf("<%s>", name);
        else
            std::printf("%02x%02x", payload[i], payload[i + 1]);
    }
    if (i < payload.length) std::printf("%02x", payload[i]);
    std::printf("\n");
}

void enter(CommandArgs&) {
    if (bootEnter()) std::printf("+ entered\n");
}

void exitBootloader(CommandArgs&) {
    if (bootExit()) std::printf("+ exit\n");
}

// "reset <n>" with n not 0 fires the reset once and does not wait: the
// inverter may restart before its answer could leave.
void reset(CommandArgs& args) {
    if (intArgument(args, 0) != 0) {
        bootReset(false);
        std::printf("|reset");
        return;
    }
    if (!bootReset(true)) return;
    std::printf("+ reset ");
    printReplyBytes();
}

void halt(CommandArgs&) {
    if (!bootHalt()) return;
    std::printf("+ halted ");
    printReplyBytes();
}

void status(CommandArgs&) {
    if (bootStatus() == 0) return;
    std::printf("+ boot stat ");
    printReplyWords();
}

void check(CommandArgs&) {
    if (bootCheck() == 0) return;
    std::printf("+ boot chek ");
    printReplyWords();
}

void clearApp(CommandArgs&) {
    if (bootClearApp()) std::printf("+ bool clear app\n");
}

void printPageCrc(int32_t crc) {
    if (crc >= 0) std::printf(" + crc ( %04x ) : %d\n", crc, crc);
}

void pageCrc(CommandArgs& args) {
    const int32_t pages = intArgument(args, 0);
    if (pages == 0) return;
    printPageCrc(bootPageCrc(static_cast<uint32_t>(pages)));
}

void pageCrcFrom(CommandArgs& args) {
    const int32_t pages = intArgument(args, 0);
    const int32_t first = intArgument(args, 0);
    if (pages == 0) return;
    printPageCrc(bootPageCrc(static_cast<uint32_t>(first), static_cast<uint32_t>(pages)));
}

void init(CommandArgs&) {
    if (!bootInit()) return;
    std::printf("+ init\n");
    printReplyWords();
}

void help(CommandArgs&) {
    std::printf(
        "& boot <cmd>:\n"
        "  enter, exit, reset, halt, stat, check, clear(app);\n"
        "  crc <pgs>, coff <file>, prog|preset <pgs/crc/vers>\n");
}

void sendCoffFile(CommandArgs& args) {
    char path[kPathSize] = "";
    if (args.getPath(path, sizeof path) == PathTaken::TooLong) return;
    CoffProblem problem = CoffProblem::None;
    std::unique_ptr<CoffImage> image(CoffImage::open(path, &problem));
    if (!image) {
        std::printf("- unable to create source object\n");
        if (path[0] == 0) {
            std::printf("- no file name given\n");
        } else {
            std::printf("- %s: %s\n", path, coffProblemText(problem));
        }
        return;
    }
    const int32_t chunk = intArgument(args, kDefaultChunkBytes);
    if (!ImageProgrammer::chunkSizeUsable(static_cast<uint32_t>(chunk))) {
        std::printf("- chunk size %d refused: use an even number of bytes from 2 to %u\n", chunk,
                    ImageProgrammer::kMaxChunkBytes);
        image->close();
        return;
    }
    ConsoleProgrammingListener listener;
    ImageProgrammer programmer(*image, listener);
    if (programmer.send(static_cast<uint32_t>(chunk))) {
        std::printf("+ sent %d pages, ( 0x%04x = %d crc)\n",
                    static_cast<int>(programmer.pagesSent()), programmer.imageCrc(),
                    programmer.imageCrc());
    } else if (interrupted()) {
        std::fflush(stdout);
        char turbine[32] = "the turbine";
        if (targetTurbine != 0)
            std::snprintf(turbine, sizeof turbine, "turbine %u",
                          static_cast<unsigned>(targetTurbine));
        std::fprintf(stderr,
                     "turbinectl: firmware write of %s interrupted at page %u of %u: %s is left "
                     "in its bootloader (write the image again, or leave with 'boot exit')\n",
                     path, static_cast<unsigned>(programmer.pagesSent() + 1),
                     static_cast<unsigned>(programmer.pagesTotal()), turbine);
    }
    image->close();
}

struct ApplicationInfoArgs {
    int32_t pages;
    int32_t crc;
    int32_t version;
};

// pages, crc, version; false (after the usage message) when pages or version
// is 0 or missing.  The CRC may be 0.
bool readApplicationInfoArgs(CommandArgs& args, ApplicationInfoArgs& out) {
    out.pages = intArgument(args, 0);
    out.crc = intArgument(args, 0);
    out.version = intArgument(args, 0);
    if (out.pages != 0 && out.version != 0) return true;
    std::printf("- usage <pages> <crc> <version>\n");
    return false;
}

void programInfo(CommandArgs& args) {
    ApplicationInfoArgs info;
    if (!readApplicationInfoArgs(args, info)) return;
    if (bootProgramInfo(static_cast<uint32_t>(info.pages), static_cast<uint32_t>(info.crc),
                        static_cast<uint32_t>(info.version))) {
        std::printf("! programmed\n");
    }
}

void preset(CommandArgs& args) {
    ApplicationInfoArgs info;
    if (!readApplicationInfoArgs(args, info)) return;
    if (presetApplicationInfo(static_cast<uint32_t>(info.pages), static_cast<uint32_t>(info.crc),
                              static_cast<uint32_t>(info.version))) {
        std::printf("! preset recorded\n");
    }
}

struct Subcommand {
    uint32_t word;
    void (*run)(CommandArgs&);
};

// Words of four letters or more are compared by their first four, so
// "enter" and "entering" both take "ente"; "crc", "clr" and "pre" are exact.
constexpr Subcommand kBootSubcommands[] = {
    {commandWord("ente"), enter},          {commandWord("entr"), enter},
    {commandWord("exit"), exitBootloader}, {commandWord("rese"), reset},
    {commandWord("rset"), reset},          {commandWord("halt"), halt},
    {commandWord("stat"), status},         {commandWord("chec"), check},
    {commandWord("chek"), check},          {commandWord("clea"), clearApp},
    {commandWord("clr"), clearApp},        {commandWord("crc"), pageCrc},
    {commandWord("crce"), pageCrcFrom},    {commandWord("init"), init},
    {commandWord("help"), help},           {commandWord("coff"), sendCoffFile},
    {commandWord("prog"), programInfo},    {commandWord("pres"), preset},
    {commandWord("pre"), preset},
};

}  // namespace

void runBootSubcommand(const char* word, CommandArgs& args) {
    const uint32_t key = commandWord(word);
    for (const Subcommand& s : kBootSubcommands) {
        if (s.word == key) {
            s.run(args);
            return;
        }
    }
}

std::vector<uint32_t> bootSubWords() {
    std::vector<uint32_t> words;
    for (const Subcommand& s : kBootSubcommands) words.push_back(s.word);
    return words;
}
