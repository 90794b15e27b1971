#include "firmware/firmware_update.h"

#include <cstdio>

#include "core/byte_reader.h"
#include "core/interrupt.h"
#include "firmware/application_info.h"
#include "firmware/boot_requests.h"
#include "firmware/image_pages.h"
#include "firmware/image_programmer.h"
#include "firmware/page_comparison.h"
#include "link/link.h"
#include "protocol/request_catalogue.h"

namespace {

// The status reply of the bootloader: the recorded application version at
// bytes 18-19.
constexpr uint32_t kRecordedVersionOffset = 18;

// The application's version from its information record, as `inv aver`
// prints it; empty when the record does not come.
std::string applicationVersionText(Session& session, const Target& target) {
    const ExchangeResult result = readInverterInfo(session, target);
    if (!result || result.reply.payload().length < 6) return "";
    ByteReader reader(result.reply.payload());
    const unsigned major = reader.readWord16();
    const unsigned minor = reader.readWord16();
    const unsigned patch = reader.readWord16();
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u.%02u", major, minor, patch);
    return text;
}

// The version the bootloader has recorded; 0 when the status does not say.
uint32_t recordedVersion(Session& session, const Target& target) {
    const BootQueryAnswer status = bootStatus(session, target);
    const ByteView payload = status.result.reply.payload();
    if (!status.result || payload.length < kRecordedVersionOffset + 2) return 0;
    return payload[kRecordedVersionOffset] | (payload[kRecordedVersionOffset + 1] << 8);
}

std::string withReason(std::string what, const ExchangeResult& result) {
    const std::string why = exchangeFailureReason(result);
    return why.empty() ? what : what + ": " + why;
}

class UpdateRun {
  public:
    UpdateRun(Session& session, const Target& target, const UpdateRequest& request,
              ImageSource& source, ProgrammingListener& progress, UpdateSteps& steps)
        : session(session),
          target(target),
          request(request),
          source(source),
          progress(progress),
          steps(steps),
          image(source.image()) {}

    UpdateReport run() {
        report.pages = imagePageCount(image);
        report.imageCrc = imagePagesCrc(image, 0, report.pages);
        if (prepare() && compare() && !request.dryRun && write() && finishUpdate())
            report.outcome = UpdateOutcome::Updated;
        if (interrupted() && report.outcome != UpdateOutcome::Updated)
            report.outcome = UpdateOutcome::Interrupted;
        const double seconds = static_cast<double>(session.link.clock().nowUs() - startedUs) / 1e6;
        report.seconds = seconds;
        if (seconds > 0) report.bytesPerSecond = report.written * kFlashPageBytes / seconds;
        return report;
    }

  private:
    bool fail(UpdateOutcome outcome, std::string reason) {
        report.outcome = outcome;
        report.reason = std::move(reason);
        return false;
    }

    std::string inBootloaderNote() const {
        return "; " + targetTurbineText(target.turbine) +
               " is left in its bootloader (run the same boot update again, or leave with 'boot "
               "exit')";
    }

    // Link, what the turbine runs, the version to record, the bootloader.
    bool prepare() {
        const LinkProbe probe = probeBootloaderLink(session, target, request.drainMs);
        steps.onLink(probe);
        if (interrupted()) return false;
        if (probe.answered == 0)
            return fail(UpdateOutcome::Failed,
                        targetTurbineText(target.turbine) + " answered none of " +
                            std::to_string(probe.sent) + " status probes; nothing written");
        if (probe.poor() && !request.force)
            return fail(UpdateOutcome::Refused, "the link to " + targetTurbineText(target.turbine) +
                                                    " is too poor for a firmware update (" +
                                                    probe.figures() +
                                                    "); nothing written (--force writes anyway)");
        const bool running = probe.lastState == kApplicationRunningState;
        steps.onTurbine(running, running ? applicationVersionText(session, target) : "");
        report.recordedVersion =
            request.hasVersion ? request.version : recordedVersion(session, target);
        if (report.recordedVersion == 0)
            return fail(UpdateOutcome::Refused,
                        "the bootloader of " + targetTurbineText(target.turbine) +
                            " has no application version recorded: give the image's with "
                            "--version N; nothing written");
        if (running) {
            const ExchangeResult entered = bootEnter(session, target);
            if (!entered)
                return fail(UpdateOutcome::Failed, withReason(targetTurbineText(target.turbine) +
                                                                  " did not enter its bootloader",
                                                              entered) +
                                                       "; nothing written");
            enteredHere = true;
        }
        return true;
    }

    bool compare() {
        const PageComparison comparison =
            compareFlashWithImage(session, target, image, request.drainMs);
        if (!comparison.compared)
            return fail(UpdateOutcome::Failed,
                        withReason("reading the flash CRCs of " +
                                       targetTurbineText(target.turbine) + " failed",
                                   comparison.failure) +
                            "; nothing written" + inBootloaderNote());
        report.differing = comparison.differing;
        steps.onComparison(report.differing, report.pages);
        if (request.dryRun) {
            // A dry run leaves the turbine as it found it.
            if (enteredHere && !bootExit(session, target))
                return fail(UpdateOutcome::Failed, "dry run: " + targetTurbineText(target.turbine) +
                                                       " did not leave its bootloader" +
                                                       inBootloaderNote());
            report.outcome = UpdateOutcome::DryRun;
        }
        return true;
    }

    bool write() {
        if (report.differing.empty()) return true;
        ProgrammingPlan plan;
        plan.chunkBytes = request.chunkBytes;
        plan.drainMs = request.drainMs;
        plan.window = request.window;
        plan.pages = report.differing;
        ImageProgrammer programmer(session, target, source, progress);
        const bool sent = programmer.send(plan);
        report.written = programmer.pagesSent();
        if (sent) return true;
        report.writing = true;
        report.stoppedAtPage = programmer.failedPage();
        if (interrupted()) return false;
        return fail(
            UpdateOutcome::Failed,
            withReason("writing page " + std::to_string(programmer.failedPage()) + " failed",
                       programmer.failure()) +
                inBootloaderNote());
    }

    // Verify the whole flash, record the identification, leave, confirm.
    bool finishUpdate() {
        int32_t crc = -1;
        const ExchangeResult checked =
            bootPageCrc(session, target, 0, report.pages, crc, request.drainMs);
        if (!checked)
            return fail(UpdateOutcome::Failed,
                        withReason("the flash CRC of " + targetTurbineText(target.turbine) +
                                       " did not come",
                                   checked) +
                            inBootloaderNote());
        if (static_cast<uint16_t>(crc) != report.imageCrc) {
            char text[96];
            std::snprintf(text, sizeof text, "the flash CRC 0x%04x differs from the image's 0x%04x",
                          static_cast<unsigned>(crc & 0xFFFF), report.imageCrc);
            return fail(UpdateOutcome::Failed, text + inBootloaderNote());
        }
        const PresetResult preset = presetApplicationInfo(session, target, report.pages,
                                                          report.imageCrc, report.recordedVersion);
        if (!preset.recorded())
            return fail(UpdateOutcome::Failed, "recording the identification failed: " +
                                                   preset.failure + inBootloaderNote());
        const ExchangeResult left = bootExit(session, target);
        if (!left)
            return fail(UpdateOutcome::Failed, withReason(targetTurbineText(target.turbine) +
                                                              " did not leave its bootloader",
                                                          left) +
                                                   "; the flash holds the image");
        const ExchangeResult running = applicationRunning(session, target);
        if (!running)
            return fail(UpdateOutcome::Failed,
                        withReason("the application of " + targetTurbineText(target.turbine) +
                                       " did not answer after the update",
                                   running));
        report.applicationVersion = applicationVersionText(session, target);
        return true;
    }

    Session& session;
    const Target& target;
    const UpdateRequest& request;
    ImageSource& source;
    ProgrammingListener& progress;
    UpdateSteps& steps;
    ByteView image;
    UpdateReport report;
    bool enteredHere = false;
    int64_t startedUs = session.link.clock().nowUs();
};

}  // namespace

std::string targetTurbineText(uint32_t turbine) {
    if (turbine == 0) return "the turbine";
    return "turbine " + std::to_string(turbine);
}

UpdateReport runFirmwareUpdate(Session& session, const Target& target, const UpdateRequest& request,
                               ImageSource& image, ProgrammingListener& progress,
                               UpdateSteps& steps) {
    // Every request of the update, the setup around the pages included,
    // drains as the update's frames do.
    Target underUpdate = target;
    underUpdate.policy.drainMs = request.drainMs;
    return UpdateRun(session, underUpdate, request, image, progress, steps).run();
}
