#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "cli/record_publisher.h"
#include "cli/record_writer.h"
#include "core/firmware_constants.h"
#include "link/radio_configuration.h"
#include "link/radio_link.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/radio_module_cache.h"
#include "protocol/sequence_counter.h"
#include "protocol/target.h"
#include "protocol/traffic_recorder.h"

class CommandInterpreter;

// The state of one run, made by the program entry (or a test) and passed to
// every command and every request: the radio link with its receive stack,
// the inverter interfaces above it, the sequence numbers, the security level
// in force, what the run has learnt of the site, and where results go.
// Nothing of a run lives anywhere else.
class Session {
  public:
    explicit Session(uint32_t firstSequence = initialSequenceNumber());
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Puts the interface of `letter` ('a' text lines, 's' framed packets) above
    // the dispatcher for the next reply; false for any other letter.
    bool selectInterface(char letter);
    // The letter of the interface the next reply goes to.
    char selectedInterface() const;

    uint32_t verbosity() const { return link.verbosity; }

    RadioLink link;
    FramedPacketInterface framedInterface;
    PacketDecoder decoder;
    TextLineInterface textInterface;
    TextReplyDecoder textDecoder;

    // The firmware's shared secrets (core/firmware_constants.h): the
    // placeholders until the program entry loads the environment's.
    FirmwareConstants constants = defaultFirmwareConstants();

    // --record: every frame of the link into a pcapng file, masked of the
    // constants above; records nothing until opened.
    TrafficRecorder recorder{link, constants};

    SequenceCounter sequence;
    SecurityState security;
    // Whether this run put the target's inverter into its bootloader and has
    // not taken it out again.  A bootloader does not answer application
    // requests, so a failure reason can say how to leave it.  Only what this
    // run did is known: an inverter left there by an earlier run is not.
    bool bootloaderEntered = false;

    // Which module serves which turbine, as far as this run has found out
    // (site/turbine_module_choice.h), and whether the run named its radio
    // module itself (-z, ztar), which then always wins.
    ModuleCache modulesFound;
    bool choosesTurbineModules = false;
    bool radioTargetGiven = false;
    // --discover: commands over the whole site wait out node discovery's
    // whole time even when every module the cache knows has answered.
    bool fullDiscovery = false;
    // --cache-age: the site as the last discovery heard it stands for this
    // many seconds when every turbine of it answers behind its module
    // (site/turbine_modules.h); 0 always discovers.
    int64_t knownSiteSeconds = 600;

    // Prints the node records of node discovery (zls), and of a node that
    // announces itself later, as the dispatcher's listener.
    NodePrinter nodePrinter;

    // Where records go: null when commands print their own text (no --json).
    RecordWriter* writer = nullptr;
    // The maker of watch --mqtt's publisher; null when the run has none.
    RecordPublisherMaker publisherMaker = nullptr;
    // Words a command keeps from one of its lines to the next, by command
    // ("sp" and "sp table", "boot"): a line without them repeats the last.
    std::map<std::string, std::string> keptWords;

    // Set by a command that SIGTERM and SIGINT end in order as its way to
    // stop (monitor, a service): the run then ends with the status of its
    // commands, not 128 + the signal.
    bool signalStopsCleanly = false;

    // The interpreter running the commands (each, file); null in tests of
    // single operations.
    CommandInterpreter* interpreter = nullptr;
};

// What every command runs with: the run's session and the target its
// requests go to.  The program entry keeps one for the whole run, whose
// target the settings commands change; a command over the whole site runs a
// command line with a context of its own for each module.
struct CommandContext {
    Session& session;
    Target target;
};
