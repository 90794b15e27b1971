#include "cli/command_output.h"
#include "core/text_format.h"
#include "link/radio_configuration.h"
#include "link/radio_records.h"
#include "link/tx_frame.h"

bool NodePrinter::onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress,
                         const char* name, uint32_t deviceType) {
    ++nodeCount;
    // Written as it comes: a node that answers late still gets its line.
    writeResult(
        records,
        nodeRecord("zb ls", turbine, serialHigh, serialLow, networkAddress, name, deviceType),
        formatText("# %08x-%08x (%04x) '%s' 0x%04x\n", serialHigh, serialLow, networkAddress, name,
                   deviceType));
    return true;
}

namespace {
constexpr int kNextAnswerWaitMs = 600;
}  // namespace

// Every answer ends one wait; the first may take long (the modules answer
// after a random delay within the network's discovery time), the later ones
// come close together.
int discoverNodes(RadioLink& link, int firstWaitUnits, const std::function<bool()>& complete) {
    TxFrame frame;
    frame.buildApiFrame(0x09, 1, ByteView("ND"));
    link.flush();
    if (!link.send(frame.view())) return -1;
    if (!link.wait(firstWaitUnits * 8)) return 0;
    int answers = 0;
    do {
        link.flushNow();
        ++answers;
    } while (link.wait(complete && complete() ? kKnownSiteGraceMs : kNextAnswerWaitMs));
    return answers;
}
