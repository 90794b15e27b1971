#include "firmware/boot_subcommands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/command_word.h"
#include "cli/record_writer.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "firmware/application_info.h"
#include "firmware/boot_records.h"
#include "firmware/boot_requests.h"
#include "firmware/boot_update_command.h"
#include "firmware/coff_image.h"
#include "firmware/console_programming_listener.h"
#include "firmware/firmware_update.h"
#include "firmware/image_programmer.h"
#include "firmware/subcommand_outcome.h"
#include "firmware/subcommand_table.h"

namespace {

constexpr int32_t kDefaultChunkBytes = 128;
constexpr size_t kPathSize = 1024;

// " %d," for each 16-bit word of the reply; a word that equals a firmware
// constant is shown by the constant's name (after entering, the status word
// is the entry confirmation).
void printReplyWords(const FirmwareConstants& constants, const OwnedReply& reply) {
    const ByteView payload = reply.payload();
    for (uint32_t i = 0; i + 1 < payload.length; i += 2) {
        const uint32_t word = payload[i] | (payload[i + 1] << 8);
        if (const char* name = firmwareConstantName(constants, word))
            std::printf(" %s,", name);
        else
            std::printf(" %d,", static_cast<int>(word));
    }
    std::printf("\n");
}

// "%02x" for each byte of the reply; a 16-bit word that equals a firmware
// constant is shown as "<NAME>" instead of its four digits.
void printReplyBytes(const FirmwareConstants& constants, const OwnedReply& reply) {
    const ByteView payload = reply.payload();
    uint32_t i = 0;
    for (; i + 1 < payload.length; i += 2) {
        if (const char* name = firmwareConstantName(constants, payload[i] | (payload[i + 1] << 8)))
            std::printf("<%s>", name);
        else
            std::printf("%02x%02x", payload[i], payload[i + 1]);
    }
    if (i < payload.length) std::printf("%02x", payload[i]);
    std::printf("\n");
}

CommandOutcome done() {
    return CommandOutcome::Done;
}

// The answer's words as a record field, constants by name.
NamedValues replyWords(const FirmwareConstants& constants, const OwnedReply& reply) {
    return {{"words", answerWords(constants, reply.payload())}};
}

CommandOutcome enter(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootEnter(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot enter");
    return subcommandAnswered(context, "boot enter", {}, [] { std::printf("+ entered\n"); });
}

CommandOutcome exitBootloader(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootExit(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot exit");
    return subcommandAnswered(context, "boot exit", {}, [] { std::printf("+ exit\n"); });
}

// "reset <n>" with n not 0 fires the reset once and does not wait: the
// inverter may restart before its answer could leave.
CommandOutcome reset(CommandContext& context, CommandArgs& args) {
    if (intArgument(args, 0) != 0) {
        const ExchangeResult result = bootReset(context.session, context.target, false);
        if (!result) {
            if (!context.session.writer) std::printf("|reset");
            return subcommandFailed(context, result, "boot reset");
        }
        return subcommandAnswered(context, "boot reset",
                                  {{"waited", false}, {"words", RecordEntries{}}},
                                  [] { std::printf("|reset"); });
    }
    const ExchangeResult result = bootReset(context.session, context.target, true);
    if (!result) return subcommandFailed(context, result, "boot reset");
    NamedValues fields = replyWords(context.session.constants, result.reply);
    fields.insert(fields.begin(), {"waited", true});
    return subcommandAnswered(context, "boot reset", std::move(fields), [&] {
        std::printf("+ reset ");
        printReplyBytes(context.session.constants, result.reply);
    });
}

CommandOutcome halt(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootHalt(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot halt");
    return subcommandAnswered(context, "boot halt",
                              replyWords(context.session.constants, result.reply), [&] {
                                  std::printf("+ halted ");
                                  printReplyBytes(context.session.constants, result.reply);
                              });
}

// A state word of 0 is printed as nothing, as it always was; its record is
// written all the same.
CommandOutcome printQuery(CommandContext& context, const BootQueryAnswer& answer,
                          const char* command, const char* heading) {
    if (!answer.result) return subcommandFailed(context, answer.result, command);
    return subcommandAnswered(context, command,
                              replyWords(context.session.constants, answer.result.reply), [&] {
                                  if (answer.word == 0) return;
                                  std::printf("%s", heading);
                                  printReplyWords(context.session.constants, answer.result.reply);
                              });
}

CommandOutcome status(CommandContext& context, CommandArgs&) {
    return printQuery(context, bootStatus(context.session, context.target), "boot stat",
                      "+ boot stat ");
}

CommandOutcome check(CommandContext& context, CommandArgs&) {
    return printQuery(context, bootCheck(context.session, context.target), "boot check",
                      "+ boot chek ");
}

CommandOutcome clearApp(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootClearApp(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot clear");
    return subcommandAnswered(context, "boot clear", {}, [] { std::printf("+ bool clear app\n"); });
}

CommandOutcome printPageCrc(CommandContext& context, const char* command,
                            const ExchangeResult& result, int32_t first, int32_t pages,
                            int32_t crc) {
    if (!result) return subcommandFailed(context, result, command);
    return subcommandAnswered(context, command,
                              {{"first_page", static_cast<int64_t>(first)},
                               {"pages", static_cast<int64_t>(pages)},
                               {"crc", static_cast<int64_t>(crc)}},
                              [&] { std::printf(" + crc ( %04x ) : %d\n", crc, crc); });
}

CommandOutcome pageCrc(CommandContext& context, CommandArgs& args) {
    const int32_t pages = intArgument(args, 0);
    if (pages == 0) return commandNotUnderstood("boot crc needs a page count");
    int32_t crc = -1;
    const ExchangeResult result =
        bootPageCrc(context.session, context.target, static_cast<uint32_t>(pages), crc);
    return printPageCrc(context, "boot crc", result, 0, pages, crc);
}

CommandOutcome pageCrcFrom(CommandContext& context, CommandArgs& args) {
    const int32_t pages = intArgument(args, 0);
    const int32_t first = intArgument(args, 0);
    if (pages == 0) return commandNotUnderstood("boot crce needs a page count and a first page");
    int32_t crc = -1;
    const ExchangeResult result =
        bootPageCrc(context.session, context.target, static_cast<uint32_t>(first),
                    static_cast<uint32_t>(pages), crc);
    return printPageCrc(context, "boot crce", result, first, pages, crc);
}

CommandOutcome init(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootInit(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot init");
    return subcommandAnswered(context, "boot init",
                              replyWords(context.session.constants, result.reply), [&] {
                                  std::printf("+ init\n");
                                  printReplyWords(context.session.constants, result.reply);
                              });
}

CommandOutcome help(CommandContext&, CommandArgs&) {
    std::printf(
        "& boot <cmd>:\n"
        "  enter, exit, reset, halt, stat, check, clear(app);\n"
        "  crc <pgs>, coff <file>, prog|preset <pgs/crc/vers>\n"
        "  update <file> [--dry-run] [--force] [--version <n>]\n");
    return done();
}

CommandOutcome sendCoffFile(CommandContext& context, CommandArgs& args) {
    char path[kPathSize] = "";
    if (args.getPath(path, sizeof path) == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    CoffRefusal refusal;
    std::unique_ptr<CoffImage> image(CoffImage::open(path, refusal));
    if (!image) {
        std::printf("- unable to create source object\n");
        if (path[0] == 0) {
            std::printf("- no file name given\n");
            return commandNotUnderstood("boot coff needs a firmware image file");
        }
        std::printf("- %s: %s\n", path, coffRefusalText(refusal).c_str());
        return commandFailed(coffRefusalReason(path, refusal) + "; nothing sent");
    }
    const int32_t chunk = intArgument(args, kDefaultChunkBytes);
    if (!ImageProgrammer::chunkSizeUsable(static_cast<uint32_t>(chunk))) {
        std::printf("- chunk size %d refused: use an even number of bytes from 2 to %u\n", chunk,
                    ImageProgrammer::kMaxChunkBytes);
        image->close();
        return CommandOutcome::NotUnderstood;
    }
    ConsoleProgrammingListener listener(context.session.link.traceBits != 0);
    ImageProgrammer programmer(context.session, context.target, *image, listener);
    CommandOutcome outcome = done();
    RecordWriter* writer = context.session.writer;
    if (programmer.send(static_cast<uint32_t>(chunk))) {
        subcommandAnswered(context, "boot coff",
                           {{"file", std::string(path)},
                            {"pages_sent", static_cast<int64_t>(programmer.pagesSent())},
                            {"image_crc", static_cast<int64_t>(programmer.imageCrc())}},
                           [&] {
                               std::printf("+ sent %d pages, ( 0x%04x = %d crc)\n",
                                           static_cast<int>(programmer.pagesSent()),
                                           programmer.imageCrc(), programmer.imageCrc());
                           });
    } else if (interrupted()) {
        if (writer) writer->writeFailure({"boot coff", context.target.turbine, "interrupted"});
        std::fflush(stdout);
        const std::string turbine = targetTurbineText(context.target.turbine);
        std::fprintf(stderr,
                     "turbinectl: firmware write of %s interrupted at page %u of %u: %s is left "
                     "in its bootloader (write the image again, or leave with 'boot exit')\n",
                     path, static_cast<unsigned>(programmer.pagesSent() + 1),
                     static_cast<unsigned>(programmer.pagesTotal()), turbine.c_str());
        outcome = CommandOutcome::Failed;
    } else {
        std::string reason = "firmware write of " + std::string(path) + " failed at page " +
                             std::to_string(programmer.pagesSent() + 1) + " of " +
                             std::to_string(programmer.pagesTotal());
        const std::string why = exchangeFailureReason(programmer.failure());
        if (!why.empty()) reason += ": " + why;
        reason += "; " + targetTurbineText(context.target.turbine) +
                  " may be left in its bootloader (write the image again, or leave with 'boot "
                  "exit')";
        if (writer) writer->writeFailure({"boot coff", context.target.turbine, reason});
        outcome = commandFailed(reason);
    }
    image->close();
    return outcome;
}

struct ApplicationInfoArgs {
    int32_t pages;
    int32_t crc;
    int32_t version;
};

// pages, crc, version; false (after the usage message and the reason naming
// the value) when pages or version is 0 or missing.  The CRC may be 0.
bool readApplicationInfoArgs(CommandArgs& args, const char* command, ApplicationInfoArgs& out) {
    const auto next = [&args](bool before, int32_t& value) {
        value = 0;
        if (before && args.getInt(value)) return true;
        value = 0;
        return false;
    };
    const bool hasPages = next(true, out.pages);
    const bool hasCrc = next(hasPages, out.crc);
    const bool hasVersion = next(hasCrc, out.version);
    if (out.pages != 0 && out.version != 0) return true;
    std::printf("- usage <pages> <crc> <version>\n");
    std::string given = command;
    if (hasPages) given += " " + std::to_string(out.pages);
    if (hasCrc) given += " " + std::to_string(out.crc);
    if (hasVersion) given += " " + std::to_string(out.version);
    const char* why = !hasPages        ? "the page count is missing"
                      : out.pages == 0 ? "the page count is 0"
                      : !hasCrc        ? "the CRC and the version are missing"
                      : !hasVersion    ? "the version is missing"
                                       : "the version is 0";
    commandNotUnderstood(given + " refused: " + why + "; it takes <pages> <crc> <version>, " +
                         "pages and version not 0; nothing sent");
    return false;
}

CommandOutcome programInfo(CommandContext& context, CommandArgs& args) {
    ApplicationInfoArgs info;
    if (!readApplicationInfoArgs(args, "boot prog", info)) return CommandOutcome::NotUnderstood;
    const ExchangeResult result =
        bootProgramInfo(context.session, context.target, static_cast<uint32_t>(info.pages),
                        static_cast<uint32_t>(info.crc), static_cast<uint32_t>(info.version));
    if (!result) return subcommandFailed(context, result, "boot prog");
    return subcommandAnswered(context, "boot prog",
                              {{"pages", static_cast<int64_t>(info.pages)},
                               {"crc", static_cast<int64_t>(info.crc)},
                               {"version", std::to_string(info.version)}},
                              [] { std::printf("! programmed\n"); });
}

CommandOutcome preset(CommandContext& context, CommandArgs& args) {
    ApplicationInfoArgs info;
    if (!readApplicationInfoArgs(args, "boot preset", info)) return CommandOutcome::NotUnderstood;
    const PresetResult result =
        presetApplicationInfo(context.session, context.target, static_cast<uint32_t>(info.pages),
                              static_cast<uint32_t>(info.crc), static_cast<uint32_t>(info.version));
    if (!result.recorded()) {
        const std::string reason = "boot preset: " + result.failure;
        if (RecordWriter* writer = context.session.writer)
            writer->writeFailure({"boot preset", context.target.turbine, reason});
        return commandFailed(reason);
    }
    return subcommandAnswered(context, "boot preset",
                              {{"pages", static_cast<int64_t>(info.pages)},
                               {"crc", static_cast<int64_t>(info.crc)},
                               {"version", std::to_string(info.version)}},
                              [] { std::printf("! preset recorded\n"); });
}

// Words of four letters or more are compared by their first four, so
// "enter" and "entering" both take "ente"; "crc", "clr" and "pre" are exact.
constexpr WordEntry kBootSubcommands[] = {
    {"enter", enter, "", "the target inverter enters its bootloader"},
    {"entr", enter, "", "the same as boot enter"},
    {"exit", exitBootloader, "", "the bootloader starts the application"},
    {"reset", reset, "[n]", "resets the inverter; n not 0: sends once and does not wait"},
    {"rset", reset, "[n]", "the same as boot reset"},
    {"halt", halt, "", "halts the inverter"},
    {"stat", status, "", "bootloader status"},
    {"check", check, "", "status of the addressed inverter (the entry request)"},
    {"chek", check, "", "the same as boot check"},
    {"clear", clearApp, "", "clears the application"},
    {"clr", clearApp, "", "the same as boot clear"},
    {"crc", pageCrc, "<pages>", "CRC over that many flash pages from page 0"},
    {"crce", pageCrcFrom, "<pages> <first>", "CRC over that many flash pages from page first"},
    {"init", init, "", "bootloader init"},
    {"coff", sendCoffFile, "<file> [chunk]",
     "programs a COFF file, chunk bytes (128) per buffer write"},
    {"update", updateFirmware,
     "<file> [--dry-run] [--force] [--version N] [--chunk BYTES] [--drain MS]",
     "the whole update in one step: link check, bootloader, only the pages that differ, "
     "verified, recorded, application confirmed; the same command resumes"},
    {"prog", programInfo, "<pages> <crc> <version>", "records pages, CRC, version and the time"},
    {"preset", preset, "<pages> <crc> <version>", "writes the identification record"},
    {"pre", preset, "<pages> <crc> <version>", "the same as boot preset"},
    {"help", help, "", "the short help of boot"},
};

}  // namespace

CommandOutcome runBootSubcommand(const char* word, CommandArgs& args, CommandContext& context) {
    return runSubcommand(kBootSubcommands, "boot", word, args, context);
}

std::span<const WordEntry> bootSubcommandWords() {
    return kBootSubcommands;
}
