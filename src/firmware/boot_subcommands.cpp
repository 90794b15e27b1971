#include "firmware/boot_subcommands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/command_output.h"
#include "cli/command_word.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/text_format.h"
#include "firmware/application_info.h"
#include "firmware/boot_answer.h"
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

CommandOutcome done() {
    return CommandOutcome::Done;
}

// The reply's words, constants by name (after entering, the status word is
// the entry confirmation).
BootAnswer replyAnswer(const CommandContext& context, const OwnedReply& reply) {
    return decodeBootAnswer(context.session.constants, reply.payload());
}

NamedValues wordsField(const BootAnswer& answer) {
    return {{"words", answerWords(answer)}};
}

CommandOutcome enter(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootEnter(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot enter");
    return subcommandAnswered(context, "boot enter", {}, "+ entered\n");
}

CommandOutcome exitBootloader(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootExit(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot exit");
    return subcommandAnswered(context, "boot exit", {}, "+ exit\n");
}

// "reset <n>" with n not 0 fires the reset once and does not wait: the
// inverter may restart before its answer could leave.
CommandOutcome reset(CommandContext& context, CommandArgs& args) {
    if (intArgument(args, 0) != 0) {
        const ExchangeResult result = bootReset(context.session, context.target, false);
        if (!result) {
            writeText(context.session.writer, "|reset");
            return subcommandFailed(context, result, "boot reset");
        }
        return subcommandAnswered(context, "boot reset",
                                  {{"waited", false}, {"words", RecordEntries{}}}, "|reset");
    }
    const ExchangeResult result = bootReset(context.session, context.target, true);
    if (!result) return subcommandFailed(context, result, "boot reset");
    const BootAnswer answer = replyAnswer(context, result.reply);
    NamedValues fields = wordsField(answer);
    fields.insert(fields.begin(), {"waited", true});
    return subcommandAnswered(context, "boot reset", std::move(fields),
                              "+ reset " + bootAnswerBytesText(answer));
}

CommandOutcome halt(CommandContext& context, CommandArgs&) {
    const ExchangeResult result = bootHalt(context.session, context.target);
    if (!result) return subcommandFailed(context, result, "boot halt");
    const BootAnswer answer = replyAnswer(context, result.reply);
    return subcommandAnswered(context, "boot halt", wordsField(answer),
                              "+ halted " + bootAnswerBytesText(answer));
}

// A state word of 0 is printed as nothing, as it always was; its record is
// written all the same.
CommandOutcome printQuery(CommandContext& context, const BootQueryAnswer& query,
                          const char* command, const char* heading) {
    if (!query.result) return subcommandFailed(context, query.result, command);
    const BootAnswer answer = replyAnswer(context, query.result.reply);
    return subcommandAnswered(
        context, command, wordsField(answer),
        query.word == 0 ? std::string() : heading + bootAnswerWordsText(answer));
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
    return subcommandAnswered(context, "boot clear", {}, "+ bool clear app\n");
}

CommandOutcome printPageCrc(CommandContext& context, const char* command,
                            const ExchangeResult& result, int32_t first, int32_t pages,
                            int32_t crc) {
    if (!result) return subcommandFailed(context, result, command);
    return subcommandAnswered(context, command,
                              {{"first_page", static_cast<int64_t>(first)},
                               {"pages", static_cast<int64_t>(pages)},
                               {"crc", static_cast<int64_t>(crc)}},
                              formatText(" + crc ( %04x ) : %d\n", crc, crc));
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
    const BootAnswer answer = replyAnswer(context, result.reply);
    return subcommandAnswered(context, "boot init", wordsField(answer),
                              "+ init\n" + bootAnswerWordsText(answer));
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
    RecordWriter* writer = context.session.writer;
    if (!image) {
        writeText(writer, "- unable to create source object\n");
        if (path[0] == 0) {
            writeText(writer, "- no file name given\n");
            return commandNotUnderstood("boot coff needs a firmware image file");
        }
        writeText(writer, formatText("- %s: %s\n", path, coffRefusalText(refusal).c_str()));
        return subcommandFailedWith(context, "boot coff",
                                    coffRefusalReason(path, refusal) + "; nothing sent");
    }
    const int32_t chunk = intArgument(args, kDefaultChunkBytes);
    if (!ImageProgrammer::chunkSizeUsable(static_cast<uint32_t>(chunk))) {
        writeText(writer,
                  formatText("- chunk size %d refused: use an even number of bytes from 2 to %u\n",
                             chunk, ImageProgrammer::kMaxChunkBytes));
        image->close();
        return CommandOutcome::NotUnderstood;
    }
    ConsoleProgrammingListener listener(context.session.link.traceBits != 0);
    ImageProgrammer programmer(context.session, context.target, *image, listener);
    CommandOutcome outcome = done();
    if (programmer.send(static_cast<uint32_t>(chunk))) {
        subcommandAnswered(context, "boot coff",
                           {{"file", std::string(path)},
                            {"pages_sent", static_cast<int64_t>(programmer.pagesSent())},
                            {"image_crc", static_cast<int64_t>(programmer.imageCrc())}},
                           formatText("+ sent %d pages, ( 0x%04x = %d crc)\n",
                                      static_cast<int>(programmer.pagesSent()),
                                      programmer.imageCrc(), programmer.imageCrc()));
    } else if (interrupted()) {
        writeFailure(writer, {"boot coff", context.target.turbine, "interrupted"});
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
        outcome = subcommandFailedWith(context, "boot coff", reason);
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
bool readApplicationInfoArgs(CommandContext& context, CommandArgs& args, const char* command,
                             ApplicationInfoArgs& out) {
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
    writeText(context.session.writer, "- usage <pages> <crc> <version>\n");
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
    if (!readApplicationInfoArgs(context, args, "boot prog", info))
        return CommandOutcome::NotUnderstood;
    const ExchangeResult result =
        bootProgramInfo(context.session, context.target, static_cast<uint32_t>(info.pages),
                        static_cast<uint32_t>(info.crc), static_cast<uint32_t>(info.version));
    if (!result) return subcommandFailed(context, result, "boot prog");
    return subcommandAnswered(context, "boot prog",
                              {{"pages", static_cast<int64_t>(info.pages)},
                               {"crc", static_cast<int64_t>(info.crc)},
                               {"version", std::to_string(info.version)}},
                              "! programmed\n");
}

CommandOutcome preset(CommandContext& context, CommandArgs& args) {
    ApplicationInfoArgs info;
    if (!readApplicationInfoArgs(context, args, "boot preset", info))
        return CommandOutcome::NotUnderstood;
    const PresetResult result =
        presetApplicationInfo(context.session, context.target, static_cast<uint32_t>(info.pages),
                              static_cast<uint32_t>(info.crc), static_cast<uint32_t>(info.version));
    if (!result.recorded())
        return subcommandFailedWith(context, "boot preset", "boot preset: " + result.failure);
    return subcommandAnswered(context, "boot preset",
                              {{"pages", static_cast<int64_t>(info.pages)},
                               {"crc", static_cast<int64_t>(info.crc)},
                               {"version", std::to_string(info.version)}},
                              "! preset recorded\n");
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
     "<file> [--dry-run] [--force] [--version N] [--chunk BYTES] [--drain MS] [--window K]",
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
