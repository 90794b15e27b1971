#include "sim/sim_site.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr uint64_t kLocalSerial = 0x0013A20040000001ull;
constexpr uint16_t kLocalNetwork = 0x3001;
constexpr uint64_t kTurbineSerialBase = 0x0013A20040000100ull;
constexpr uint16_t kTurbineNetworkBase = 0x1000;
constexpr uint64_t kAnemometerSerial = 0x0013A20040A0E001ull;
constexpr uint16_t kAnemometerNetwork = 0x2001;
constexpr uint32_t kWorkstationTypeId = 0x00030000;
constexpr uint32_t kTurbineTypeId = 0x00A70001;
constexpr uint32_t kAnemometerTypeId = 0x00A70002;

constexpr uint64_t kCoordinator64 = 0;
constexpr uint64_t kBroadcast64 = 0xFFFF;
constexpr uint64_t kUnknown64 = 0xFFFFFFFFFFFFFFFFull;
constexpr uint16_t kUnknown16 = 0xFFFE;
constexpr uint16_t kNotFound16 = 0xFFFD;

// Transmit status values.
constexpr uint8_t kDelivered = 0x00;
constexpr uint8_t kDeliveryFailed = 0x21;
constexpr uint8_t kPayloadTooLarge = 0x74;
// The module had no free buffer for the frame (resource error).
constexpr uint8_t kNoFreeBuffer = 0x32;
constexpr uint8_t kNoDiscovery = 0x00;
constexpr uint8_t kAddressDiscovery = 0x01;
constexpr uint8_t kRadioRetries = 3;

// Remote AT status when the target does not answer.
constexpr uint8_t kRemoteFailed = 0x04;

constexpr int64_t kMs = 1000;
// Node discovery: nodes answer one after another, well inside the tool's
// 600 ms between answers.
constexpr int64_t kDiscoveryFirstUs = 80 * kMs;
constexpr int64_t kDiscoveryStepUs = 120 * kMs;
constexpr int64_t kDuplicateGapUs = 20 * kMs;
constexpr int64_t kRemoteFailureUs = 40 * kMs;
constexpr int64_t kAnnounceStepUs = 50 * kMs;
// How long a reordered transmit status is held back: the statuses of the
// next few frames pass it.
constexpr int64_t kStatusHoldUs = 20 * kMs;

double rate(const SimOptions& options, const char* specific, double general) {
    return options.number(specific, general);
}

}  // namespace

SimSite::SimSite(const SimOptions& options, int64_t start, int64_t hostSecondsAtStart)
    : local(kLocalSerial, kLocalNetwork, "WORKSTATION", SimDeviceRole::Router, kUnknown16,
            kWorkstationTypeId),
      startUs(start),
      hostStart(hostSecondsAtStart),
      hopUs(options.integer("hop", kDefaultHopMs) * kMs),
      lateUs(options.integer("late-ms", 2500) * kMs),
      radioBuffers(static_cast<size_t>(std::max<int64_t>(1, options.integer("radio-buffers", 4)))),
      toModule(options.integer("baud", 0)),
      toWorkstation(options.integer("baud", 0)),
      lossUpRandom(static_cast<uint64_t>(options.integer("seed", 1)), 1),
      lossDownRandom(static_cast<uint64_t>(options.integer("seed", 1)), 2),
      corruptRandom(static_cast<uint64_t>(options.integer("seed", 1)), 3),
      duplicateRandom(static_cast<uint64_t>(options.integer("seed", 1)), 4),
      txfailRandom(static_cast<uint64_t>(options.integer("seed", 1)), 5),
      lateRandom(static_cast<uint64_t>(options.integer("seed", 1)), 6),
      reorderRandom(static_cast<uint64_t>(options.integer("seed", 1)), 7),
      statusDuplicateRandom(static_cast<uint64_t>(options.integer("seed", 1)), 8) {
    controlPath = options.text("control", "");
    if (options.has("replay"))
        replay = std::make_unique<SimReplay>(options.text("replay", ""), options.constants,
                                             options.integer("replay-speed", 1));
    double loss = options.number("loss", 0);
    faults.lossUp = rate(options, "loss-up", loss);
    faults.lossDown = rate(options, "loss-down", loss);
    faults.corrupt = options.number("corrupt", 0);
    faults.duplicate = options.number("duplicate", 0);
    faults.txfail = options.number("txfail", 0);
    faults.late = options.number("late", 0);
    faults.statusReorder = options.number("status-reorder", 0);
    faults.statusDuplicate = options.number("status-dup", 0);
    faults.txfailAt = options.integer("txfail-at", 0);

    SimInstant at = instant(start);
    int turbines = static_cast<int>(options.integer("turbines", 1));
    for (int k = 1; k <= turbines; ++k) {
        SimNode node{SimRadioModule(kTurbineSerialBase + static_cast<uint64_t>(k),
                                    static_cast<uint16_t>(kTurbineNetworkBase + k),
                                    "TURBINE-" + std::to_string(k),
                                    k == 1 ? SimDeviceRole::Coordinator : SimDeviceRole::Router,
                                    kUnknown16, kTurbineTypeId),
                     std::make_unique<SimInverter>(options, k, at), nullptr, k};
        nodes.push_back(std::move(node));
    }
    if (options.integer("anemometer", 1) != 0) {
        uint16_t parent =
            turbines > 0 ? static_cast<uint16_t>(kTurbineNetworkBase + 1) : kUnknown16;
        SimNode node{
            SimRadioModule(kAnemometerSerial, kAnemometerNetwork, "ANEMOMETER",
                           SimDeviceRole::EndDevice, parent, kAnemometerTypeId),
            nullptr,
            std::make_unique<SimAnemometer>(static_cast<uint64_t>(options.integer("seed", 1))), 0};
        nodes.push_back(std::move(node));
    }
}

bool SimSite::loadReplay(std::string& error) {
    if (!replay) return true;
    if (!replay->load(error)) return false;
    // A frame the recording holds is written to the line unchanged (a wrong
    // checksum included), at the moment its replay says.
    replay->start(startUs, [this](std::vector<uint8_t> frame, int64_t at) {
        events.at(at,
                  [this, bytes = std::move(frame)](int64_t t) { toWorkstation.send(bytes, t); });
    });
    return true;
}

SimInstant SimSite::instant(int64_t us) const {
    SimInstant i;
    i.elapsedMs = (us - startUs) / 1000;
    i.hostSeconds = hostStart + (us - startUs) / 1000000;
    return i;
}

void SimSite::resumeAfter(int64_t elapsedMs) {
    startUs -= elapsedMs * 1000;
    hostStart -= elapsedMs / 1000;
}

SimNode* SimSite::turbine(int k) {
    for (SimNode& n : nodes)
        if (n.turbine == k) return &n;
    return nullptr;
}

SimNode* SimSite::anemometerNode() {
    for (SimNode& n : nodes)
        if (n.anemometer) return &n;
    return nullptr;
}

void SimSite::write(const uint8_t* data, size_t count, int64_t nowUs) {
    advance(nowUs);
    toModule.send(data, count, nowUs);
    bytesFromWorkstation += count;
}

size_t SimSite::read(uint8_t* out, size_t max, int64_t nowUs) {
    advance(nowUs);
    size_t n = 0;
    while (n < max && toWorkstation.take(nowUs, out[n])) ++n;
    bytesToWorkstation += n;
    return n;
}

int64_t SimSite::nextDue() const {
    return std::min({toModule.nextArrival(), events.nextTime(), toWorkstation.nextArrival()});
}

int64_t SimSite::nextHandOver(int64_t nowUs, int64_t batchUs) const {
    return std::min({events.nextTime(), toModule.nextHandOver(nowUs, batchUs),
                     toWorkstation.nextHandOver(nowUs, batchUs)});
}

void SimSite::advance(int64_t nowUs) {
    for (;;) {
        int64_t byteAt = toModule.nextArrival();
        int64_t eventAt = events.nextTime();
        if (std::min(byteAt, eventAt) > nowUs) return;
        if (byteAt <= eventAt) {
            uint8_t b = 0;
            // nextArrival named this byte, so it is there to take.
            if (toModule.take(byteAt, b) && parser.feed(b)) handleFrame(parser.frameData(), byteAt);
        } else {
            events.runNext(eventAt);
        }
    }
}

void SimSite::hangup() {
    toModule.clear();
    toWorkstation.clear();
    events.clear();
    heldUntil.clear();
    radioFreeUs = 0;
    parser.reset();
    for (SimNode& n : nodes)
        if (n.inverter) n.inverter->endSession();
}

void SimSite::announceNodes(int64_t nowUs) {
    advance(nowUs);
    int64_t t = nowUs + hopUs;
    for (const SimNode& n : nodes) {
        announce(n, t);
        t += kAnnounceStepUs;
    }
}

void SimSite::announce(const SimNode& node, int64_t t) {
    if (lossDownRandom.chance(faults.lossDown)) return;
    emitAt(node.module.identificationFrame(), t);
}

void SimSite::emit(const std::vector<uint8_t>& frameData, int64_t t) {
    std::vector<uint8_t> frame = simApiFrame(frameData);
    // A corrupted byte lies past the length field, so the frame keeps its
    // size and fails only its checksum.
    if (corruptRandom.chance(faults.corrupt)) {
        size_t at = 3 + corruptRandom.below(static_cast<uint32_t>(frame.size() - 3));
        frame[at] ^= static_cast<uint8_t>(1 + corruptRandom.below(255));
    }
    toWorkstation.send(frame, t);
}

void SimSite::emitAt(std::vector<uint8_t> frameData, int64_t t) {
    events.at(t, [this, data = std::move(frameData)](int64_t at) { emit(data, at); });
}

void SimSite::emitStatus(const std::vector<uint8_t>& status, int64_t t) {
    const int64_t at = reorderRandom.chance(faults.statusReorder) ? t + kStatusHoldUs : t;
    emitAt(status, at);
    if (statusDuplicateRandom.chance(faults.statusDuplicate)) emitAt(status, at + kDuplicateGapUs);
}

int64_t SimSite::takeIntoBuffer(int64_t t) {
    while (!heldUntil.empty() && heldUntil.front() <= t) heldUntil.pop_front();
    if (heldUntil.size() >= radioBuffers) return -1;
    // Out over one hop, the acknowledgement back over another: then the
    // radio is free for the next frame and the status leaves.
    const int64_t start = std::max(t, radioFreeUs);
    radioFreeUs = start + 2 * hopUs;
    heldUntil.push_back(radioFreeUs);
    return start;
}

void SimSite::handleFrame(const std::vector<uint8_t>& frame, int64_t t) {
    if (replay) {
        replay->outbound(frame, t, [this](std::vector<uint8_t> bytes, int64_t at) {
            events.at(at, [this, wire = std::move(bytes)](int64_t when) {
                toWorkstation.send(wire, when);
            });
        });
        return;
    }
    switch (frame[0]) {
        case 0x08:
        case 0x09:
            localAt(frame, t);
            break;
        case 0x10:
            transmit(frame, t);
            break;
        case 0x17:
            remoteAt(frame, t);
            break;
        default:
            break;  // the module ignores API frames it does not know
    }
}

// Local AT command (0x08 applied at once, 0x09 queued; the site applies both
// at once):  08 | frame id | command (2) | parameter
// Answer:    88 | frame id | command (2) | status | data
void SimSite::localAt(const std::vector<uint8_t>& frame, int64_t t) {
    if (frame.size() < 4) return;
    uint8_t frameId = frame[1];
    std::vector<uint8_t> command(frame.begin() + 2, frame.begin() + 4);
    std::vector<uint8_t> parameter(frame.begin() + 4, frame.end());
    if ((command[0] == 'N' || command[0] == 'n') && (command[1] == 'D' || command[1] == 'd')) {
        nodeDiscovery(frameId, command, parameter, t);
        return;
    }
    SimAtAnswer answer = local.at(std::string(command.begin(), command.end()), parameter);
    if (frameId == 0) return;
    std::vector<uint8_t> response{0x88, frameId, command[0], command[1], answer.status};
    for (uint8_t b : answer.data) response.push_back(b);
    emit(response, t);
}

// Node discovery: every remote node answers with one 0x88 ND frame holding
// its discovery record; with a parameter only the node of that identifier.
void SimSite::nodeDiscovery(uint8_t frameId, const std::vector<uint8_t>& command,
                            const std::vector<uint8_t>& parameter, int64_t t) {
    std::string wanted;
    for (uint8_t b : parameter)
        if (b != 0) wanted += static_cast<char>(b);
    int64_t at = t + kDiscoveryFirstUs;
    for (const SimNode& n : nodes) {
        if (!wanted.empty() && n.module.identifier != wanted) continue;
        if (lossDownRandom.chance(faults.lossDown)) continue;
        std::vector<uint8_t> response{0x88, frameId, command[0], command[1], 0};
        auto record = n.module.discoveryRecord();
        response.insert(response.end(), record.begin(), record.end());
        emitAt(response, at + 2 * hopUs);
        at += kDiscoveryStepUs;
    }
}

SimNode* SimSite::resolve(uint64_t dest64, uint16_t dest16) {
    for (SimNode& n : nodes) {
        if (dest64 == kCoordinator64 && n.module.role == SimDeviceRole::Coordinator) return &n;
        if (dest64 == kUnknown64 && n.module.network == dest16) return &n;
        if (dest64 == n.module.serial) return &n;
    }
    return nullptr;
}

// Transmit request:
//   10 | frame id | dest64 (8) | dest16 (2) | radius | options | data (1-72)
// Transmit status, when the radio knows the outcome:
//   8B | frame id | dest16 (2) | retry count | delivery status | discovery status
void SimSite::transmit(const std::vector<uint8_t>& frame, int64_t t) {
    if (frame.size() < 15) return;
    uint8_t frameId = frame[1];
    uint64_t dest64 = simReadBig(frame, 2, 8);
    uint16_t dest16 = static_cast<uint16_t>(simReadBig(frame, 10, 2));
    std::vector<uint8_t> data(frame.begin() + 14, frame.end());

    // From when the radio starts on the frame: the status comes two hops on.
    int64_t start = t;
    auto status = [&](uint16_t network, uint8_t retries, uint8_t delivery, uint8_t discovery) {
        if (frameId == 0) return;
        std::vector<uint8_t> s{0x8B, frameId};
        simAppendBig(s, network, 2);
        s.push_back(retries);
        s.push_back(delivery);
        s.push_back(discovery);
        emitStatus(s, start + 2 * hopUs);
    };

    if (data.size() > kMaxRadioPayload) {
        status(kNotFound16, 0, kPayloadTooLarge, kNoDiscovery);
        return;
    }
    start = takeIntoBuffer(t);
    if (start < 0) {
        // Refused at once, without going on the air.
        start = t - 2 * hopUs;
        status(kUnknown16, 0, kNoFreeBuffer, kNoDiscovery);
        return;
    }
    if (dest64 == kBroadcast64) {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!lossUpRandom.chance(faults.lossUp))
                events.at(start + hopUs,
                          [this, i, data](int64_t at) { deliver(nodes[i], data, at); });
        status(kUnknown16, 0, kDelivered, kNoDiscovery);
        return;
    }
    SimNode* node = resolve(dest64, dest16);
    if (!node) {
        status(kNotFound16, 0, kDeliveryFailed, kNoDiscovery);
        return;
    }
    uint8_t discovery =
        (dest16 == kUnknown16 && dest64 != kCoordinator64) ? kAddressDiscovery : kNoDiscovery;
    ++transmitsTaken;
    if (txfailRandom.chance(faults.txfail) || transmitsTaken == faults.txfailAt) {
        status(node->module.network, kRadioRetries, kDeliveryFailed, discovery);
        return;
    }
    status(node->module.network, 0, kDelivered, discovery);
    // A frame lost on the way is acknowledged all the same by the hop that
    // took it: the workstation sees success and no answer.
    if (lossUpRandom.chance(faults.lossUp)) return;
    size_t index = static_cast<size_t>(node - nodes.data());
    events.at(start + hopUs, [this, index, data](int64_t at) { deliver(nodes[index], data, at); });
}

void SimSite::readControl() {
    struct stat info {};
    if (::stat(controlPath.c_str(), &info) != 0) return;
    const int64_t changed =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (changed == controlSeenNs) return;
    controlSeenNs = changed;
    std::ifstream in(controlPath);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "silent-turbines=";
        if (line.rfind(key, 0) != 0) continue;
        const long mask = std::strtol(line.c_str() + key.size(), nullptr, 0);
        for (SimNode& node : nodes)
            if (node.inverter) node.inverter->silent = ((mask >> node.turbine) & 1) != 0;
    }
}

void SimSite::deliver(SimNode& node, const std::vector<uint8_t>& data, int64_t t) {
    if (!controlPath.empty()) readControl();
    SimInstant now = instant(t);
    if (node.inverter) {
        for (const auto& reply : node.inverter->receive(data.data(), data.size(), now))
            sendReply(node, reply, t + kInverterTurnaroundUs, true);
    } else if (node.anemometer) {
        auto reply = node.anemometer->receive(data.data(), data.size(), now);
        if (!reply.empty()) sendReply(node, reply, t + kInverterTurnaroundUs, true);
    }
}

// A reply crosses the radio as receive packets of at most 72 data bytes, one
// hop each, one after another:
//   90 | src64 (8) | src16 (2) | options 01 (acknowledged) | data
void SimSite::sendReply(SimNode& node, const std::vector<uint8_t>& reply, int64_t t,
                        bool firstDelivery) {
    // A late reply leaves the node only after the hold-back, typically when
    // the workstation has given up on it and sent the next attempt.
    if (firstDelivery && lateRandom.chance(faults.late)) {
        size_t index = static_cast<size_t>(&node - nodes.data());
        events.at(t + lateUs, [this, index, reply](int64_t when) {
            sendReply(nodes[index], reply, when, false);
        });
        return;
    }
    int64_t at = t;
    for (size_t offset = 0; offset < reply.size(); offset += kMaxRadioPayload) {
        at += hopUs;
        if (lossDownRandom.chance(faults.lossDown)) continue;
        std::vector<uint8_t> packet{0x90};
        simAppendBig(packet, node.module.serial, 8);
        simAppendBig(packet, node.module.network, 2);
        packet.push_back(0x01);
        size_t end = std::min(reply.size(), offset + kMaxRadioPayload);
        packet.insert(packet.end(), reply.begin() + static_cast<std::ptrdiff_t>(offset),
                      reply.begin() + static_cast<std::ptrdiff_t>(end));
        emitAt(packet, at);
    }
    if (firstDelivery && duplicateRandom.chance(faults.duplicate)) {
        size_t index = static_cast<size_t>(&node - nodes.data());
        events.at(at + kDuplicateGapUs, [this, index, reply](int64_t when) {
            sendReply(nodes[index], reply, when, false);
        });
    }
}

// Remote AT command request:
//   17 | frame id | dest64 (8) | dest16 (2) | options | command (2) | parameter
// Remote AT command response, from the target's module:
//   97 | frame id | src64 (8) | src16 (2) | command (2) | status | data
void SimSite::remoteAt(const std::vector<uint8_t>& frame, int64_t t) {
    if (frame.size() < 15) return;
    uint8_t frameId = frame[1];
    uint64_t dest64 = simReadBig(frame, 2, 8);
    uint16_t dest16 = static_cast<uint16_t>(simReadBig(frame, 10, 2));
    std::vector<uint8_t> command(frame.begin() + 13, frame.begin() + 15);
    std::vector<uint8_t> parameter(frame.begin() + 15, frame.end());

    auto response = [frameId, command](uint64_t src64, uint16_t src16, uint8_t status,
                                       const std::vector<uint8_t>& data) {
        std::vector<uint8_t> r{0x97, frameId};
        simAppendBig(r, src64, 8);
        simAppendBig(r, src16, 2);
        r.push_back(command[0]);
        r.push_back(command[1]);
        r.push_back(status);
        r.insert(r.end(), data.begin(), data.end());
        return r;
    };

    SimNode* node = resolve(dest64, dest16);
    if (!node || lossUpRandom.chance(faults.lossUp)) {
        if (frameId != 0)
            emitAt(response(dest64, dest16, kRemoteFailed, {}), t + 2 * hopUs + kRemoteFailureUs);
        return;
    }
    size_t index = static_cast<size_t>(node - nodes.data());
    events.at(t + hopUs, [this, index, frameId, command, parameter, response](int64_t at) {
        SimNode& n = nodes[index];
        std::string name(command.begin(), command.end());
        SimAtAnswer answer = n.module.at(name, parameter);
        // WC exists on simulated turbine modules only: the setpoint element
        // writes the inverter behind the module has taken, so a test can
        // count what reached the turbine rather than what the tool says.
        if (name == "WC" && n.inverter) {
            answer.status = 0;
            answer.data.clear();
            simAppendBig(answer.data, static_cast<uint64_t>(n.inverter->setpoints.elementWrites()),
                         4);
        }
        if (frameId != 0 && !lossDownRandom.chance(faults.lossDown))
            emitAt(response(n.module.serial, n.module.network, answer.status, answer.data),
                   at + hopUs);
        // The commissioning button pressed once makes the node announce itself.
        bool button = (name == "CB" || name == "cb") && answer.status == 0 &&
                      parameter.size() == 1 && parameter[0] == 1;
        if (button) announce(n, at + 2 * hopUs + 10 * kMs);
    });
}
