#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/image_source.h"
#include "firmware/link_probe.h"
#include "firmware/programming_listener.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"

// `boot update`: the whole firmware update of the target turbine as one job,
// resumable page by page.  The image has been read and checked before.
struct UpdateRequest {
    bool dryRun = false;
    bool force = false;       // writes over a link the probes call too poor
    bool hasVersion = false;  // else the version the bootloader has recorded is kept
    uint32_t version = 0;
    uint32_t chunkBytes = kUpdateChunkBytes;
    int drainMs = kUpdateDrainMs;
    // Transmit requests of one buffer write in flight (--window); kRunWindow:
    // the run's.
    uint32_t window = kRunWindow;

    // Chosen on the paced simulator (docs/firmware.md "What an update
    // costs"): the largest chunk, and no drain beyond one quick read, since
    // every page is checked by its buffer CRC before it is stored.
    static constexpr uint32_t kUpdateChunkBytes = 512;
    static constexpr int kUpdateDrainMs = 0;
};

enum class UpdateOutcome {
    Updated,      // the turbine runs the image
    DryRun,       // compared only; nothing written
    Refused,      // stopped before anything was written (link, version)
    Failed,       // a step failed; see stage and reason
    Interrupted,  // SIGINT or SIGTERM; the turbine is left in its bootloader
};

// What the procedure tells as it goes, so the command can print each step.
class UpdateSteps {
  public:
    virtual ~UpdateSteps() = default;
    virtual void onLink(const LinkProbe& probe) = 0;
    // runsApplication false: the turbine answered from its bootloader.
    virtual void onTurbine(bool runsApplication, const std::string& version) = 0;
    virtual void onComparison(const std::vector<uint32_t>& differing, uint32_t pages) = 0;
};

struct UpdateReport {
    UpdateOutcome outcome = UpdateOutcome::Failed;
    std::string reason;               // Refused, Failed: one line naming turbine and step
    uint32_t pages = 0;               // of the image
    std::vector<uint32_t> differing;  // the pages the flash did not hold
    uint32_t written = 0;
    uint32_t stoppedAtPage = 0;  // Failed or Interrupted while writing: that page
    bool writing = false;        // the failure came while pages were written
    uint16_t imageCrc = 0;
    uint32_t recordedVersion = 0;
    std::string applicationVersion;  // Updated: what the application answered with
    double seconds = 0;
    double bytesPerSecond = 0;  // of the pages written, over the whole run
};

// "turbine 101", or "the turbine" for turbine 0 (none named).
std::string targetTurbineText(uint32_t turbine);

// Updates the target's turbine through the target's module.
UpdateReport runFirmwareUpdate(Session& session, const Target& target, const UpdateRequest& request,
                               ImageSource& image, ProgrammingListener& progress,
                               UpdateSteps& steps);
