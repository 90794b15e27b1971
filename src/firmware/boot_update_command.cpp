#include "firmware/boot_update_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/command_output.h"
#include "core/interrupt.h"
#include "core/text_format.h"
#include "firmware/coff_image.h"
#include "firmware/firmware_update.h"
#include "firmware/image_programmer.h"
#include "firmware/update_progress.h"
#include "link/transmit_window.h"

namespace {

constexpr size_t kPathSize = 1024;

bool readWhole(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 0);
    return end != text && *end == 0 && out >= low && out <= high;
}

// Reads the words after the file; the reason when one is not understood.
std::string readUpdateWords(CommandArgs& args, UpdateRequest& request) {
    char word[256];
    while (args.getWord(word, sizeof word, false)) {
        const std::string w = word;
        long value = 0;
        if (w == "--dry-run") {
            request.dryRun = true;
        } else if (w == "--force") {
            request.force = true;
        } else if (w == "--version") {
            if (!args.getWord(word, sizeof word, false) || !readWhole(word, 1, 65535, value))
                return "boot update --version needs the application version, 1 to 65535";
            request.hasVersion = true;
            request.version = static_cast<uint32_t>(value);
        } else if (w == "--chunk") {
            if (!args.getWord(word, sizeof word, false) ||
                !readWhole(word, 2, ImageProgrammer::kMaxChunkBytes, value) ||
                !ImageProgrammer::chunkSizeUsable(static_cast<uint32_t>(value)))
                return "boot update --chunk needs an even number of bytes from 2 to 512";
            request.chunkBytes = static_cast<uint32_t>(value);
        } else if (w == "--drain") {
            if (!args.getWord(word, sizeof word, false) || !readWhole(word, 0, 1000, value))
                return "boot update --drain needs milliseconds from 0 to 1000";
            request.drainMs = static_cast<int>(value);
        } else if (w == "--window") {
            if (!args.getWord(word, sizeof word, false) ||
                !readWhole(word, 1, TransmitWindow::kLargestWindow, value))
                return "boot update --window needs a number of frames from 1 to " +
                       std::to_string(TransmitWindow::kLargestWindow);
            request.window = static_cast<uint32_t>(value);
        } else {
            return "boot update does not take '" + w +
                   "' (FILE, --dry-run, --force, --version N, --chunk BYTES, --drain MS, "
                   "--window K)";
        }
    }
    return "";
}

// Page numbers as ranges: "0-63 70 72-73".
std::string pageRanges(const std::vector<uint32_t>& pages) {
    std::string text;
    for (size_t i = 0; i < pages.size();) {
        size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!text.empty()) text += ' ';
        text += std::to_string(pages[i]);
        if (j > i) text += "-" + std::to_string(pages[j]);
        i = j + 1;
    }
    return text;
}

// Each step's line for a person, shown as the step is done; nothing under
// --json.
class PrintedSteps : public UpdateSteps {
  public:
    PrintedSteps(RecordWriter* writer, uint32_t turbine) : writer(writer), turbine(turbine) {}
    void onLink(const LinkProbe& probe) override {
        this->probe = probe;
        say("+ link to " + targetTurbineText(turbine) + ": " + probe.figures());
    }
    void onTurbine(bool runsApplication, const std::string& version) override {
        if (runsApplication) {
            say("+ " + targetTurbineText(turbine) + " runs application " +
                (version.empty() ? std::string("(version not read)") : version));
        } else {
            say("+ " + targetTurbineText(turbine) + " is in its bootloader");
        }
    }
    void onComparison(const std::vector<uint32_t>& differing, uint32_t pages) override {
        std::string line = "+ " + std::to_string(differing.size()) + " of " +
                           std::to_string(pages) + " pages differ from the image";
        if (!differing.empty()) line += ": " + pageRanges(differing);
        say(line);
    }

    LinkProbe probe;

  private:
    void say(const std::string& line) const {
        writeText(writer, line + "\n");
        std::fflush(stdout);
    }
    RecordWriter* writer;
    uint32_t turbine;
};

ProgressForm progressForm() {
    return isatty(STDOUT_FILENO) ? ProgressForm::Line : ProgressForm::Dots;
}

// The decimals of the "+ updated:" line, which the record rounds to as well.
constexpr int kSecondsDecimals = 1;
constexpr int kRateDecimals = 0;

Record updateRecord(uint32_t turbine, const char* path, const UpdateReport& report,
                    const LinkProbe& probe) {
    const uint32_t skipped = report.pages - static_cast<uint32_t>(report.differing.size());
    RecordIntegers differing(report.differing.begin(), report.differing.end());
    return {"boot update",
            turbine,
            {{"file", std::string(path)},
             {"dry_run", report.outcome == UpdateOutcome::DryRun},
             {"pages", static_cast<int64_t>(report.pages)},
             {"differing_pages", std::move(differing)},
             {"pages_written", static_cast<int64_t>(report.written)},
             {"pages_skipped", static_cast<int64_t>(skipped)},
             {"image_crc", static_cast<int64_t>(report.imageCrc)},
             {"recorded_version", std::to_string(report.recordedVersion)},
             {"application_version", report.applicationVersion.empty()
                                         ? RecordValue(nullptr)
                                         : RecordValue(report.applicationVersion)},
             {"probes_sent", static_cast<int64_t>(probe.sent)},
             {"probes_answered", static_cast<int64_t>(probe.answered)},
             {"seconds", printedValue(report.seconds, kSecondsDecimals)},
             {"bytes_per_s", printedValue(report.bytesPerSecond, kRateDecimals)}}};
}

// The line that ends an update or a dry run, from the same report as its
// record.
std::string updateText(uint32_t turbine, const UpdateReport& report) {
    const uint32_t skipped = report.pages - static_cast<uint32_t>(report.differing.size());
    if (report.outcome == UpdateOutcome::DryRun) {
        return formatText("+ dry run: %u pages would be written, %u skipped; nothing written\n",
                          static_cast<unsigned>(report.differing.size()),
                          static_cast<unsigned>(skipped));
    }
    return formatText(
        "+ updated: %u pages written, %u skipped, %.*f s, %.*f B/s; %s runs "
        "application %s (image crc 0x%04x, version %u recorded)\n",
        static_cast<unsigned>(report.written), static_cast<unsigned>(skipped), kSecondsDecimals,
        report.seconds, kRateDecimals, report.bytesPerSecond, targetTurbineText(turbine).c_str(),
        report.applicationVersion.empty() ? "(version not read)"
                                          : report.applicationVersion.c_str(),
        report.imageCrc, static_cast<unsigned>(report.recordedVersion));
}

}  // namespace

CommandOutcome updateFirmware(CommandContext& context, CommandArgs& args) {
    char path[kPathSize] = "";
    const PathTaken taken = args.getPath(path, sizeof path);
    if (taken == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    if (path[0] == 0) return commandNotUnderstood("boot update needs a firmware image file");
    UpdateRequest request;
    const std::string wrong = readUpdateWords(args, request);
    if (!wrong.empty()) return commandNotUnderstood(wrong);

    RecordWriter* writer = context.session.writer;
    const uint32_t turbine = context.target.turbine;
    auto failed = [&](const std::string& reason) {
        writeFailure(writer, {"boot update", turbine, reason});
        return commandFailed(reason);
    };
    // The image is read and checked before anything goes to the turbine.
    CoffRefusal refusal;
    std::unique_ptr<CoffImage> image(CoffImage::open(path, refusal));
    if (!image) return failed(coffRefusalReason(path, refusal) + "; nothing sent");
    image->close();
    writeText(writer,
              formatText("+ image %s: %u pages\n", path, static_cast<unsigned>(image->pages)));

    PrintedSteps steps(writer, turbine);
    UpdateProgress progress(progressForm(), writer, context.session.link.clock(),
                            context.session.link.traceBits != 0);
    const UpdateReport report =
        runFirmwareUpdate(context.session, context.target, request, *image, progress, steps);
    progress.finish();

    switch (report.outcome) {
        case UpdateOutcome::Updated:
        case UpdateOutcome::DryRun:
            writeResult(writer, updateRecord(turbine, path, report, steps.probe),
                        updateText(turbine, report));
            return CommandOutcome::Done;
        case UpdateOutcome::Interrupted: {
            writeFailure(writer, {"boot update", turbine, "interrupted"});
            std::fflush(stdout);
            std::string where =
                report.writing ? "at page " + std::to_string(report.stoppedAtPage) + " (" +
                                     std::to_string(report.written) + " of " +
                                     std::to_string(report.differing.size()) + " pages written)"
                               : "before writing";
            std::fprintf(stderr,
                         "turbinectl: firmware update of %s interrupted %s: every stored page was "
                         "verified; %s may be left in its bootloader; the same boot update "
                         "resumes\n",
                         path, where.c_str(), targetTurbineText(turbine).c_str());
            return CommandOutcome::Failed;
        }
        case UpdateOutcome::Refused:
        case UpdateOutcome::Failed:
            break;
    }
    return failed("firmware update of " + std::string(path) + ": " + report.reason);
}
