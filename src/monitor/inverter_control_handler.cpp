#include "monitor/inverter_control_handler.h"

#include <cstdio>
#include <ctime>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "core/byte_reader.h"
#include "core/settings.h"
#include "monitor/inverter_clock_forms.h"
#include "monitor/inverter_records.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/request_catalogue.h"

InverterControlHandler inverterControlHandler;

namespace {

void fail(const char* text) {
    std::fprintf(stderr, "-FAIL: %s\n", text);
}

int32_t intOr(CommandArgs& args, int32_t fallback) {
    int32_t value = 0;
    return args.getInt(value) ? value : fallback;
}

InverterReply lastReply() {
    return packetDecoder().reply();
}

// ---- top-level words ------------------------------------------------------

void targetCommand(CommandArgs& args) {
    int32_t turbine = 0;
    if (!args.getInt(turbine)) {
        fail("no turbine");
        return;
    }
    setTargetTurbine(turbine);
}

// Level 0 only forgets the security state here; the inverter keeps whatever
// level it granted until it is asked for another.
void securityCommand(CommandArgs& args) {
    const int32_t level = intOr(args, 0);
    if (level == 0) {
        securityState = SecurityState{};
        std::printf(" - security off\n");
    } else if (setSecurityLevel(static_cast<uint32_t>(level))) {
        std::printf(" - security at level %d\n", level);
    } else {
        fail("error setting security level");
    }
}

void siteKeyCommand(CommandArgs& args) {
    char word[32];
    if (!args.getWord(word, sizeof word, false)) {
        fail("no param");
    } else if (word[0] != 'r') {
        fail("?huh");
    } else if (resetSiteKey()) {
        std::printf("+ok\n");
    } else {
        fail("reseting site key");
    }
}

// "+" or "1" enables; anything else, also nothing, disables.
void enableCommand(CommandArgs& args) {
    const char c = args.peek();
    if (enableTurbine(c == '+' || c == '1')) {
        std::printf("+ok\n");
    } else {
        fail("unable to control turbine");
    }
}

// ---- inv sub-words ----------------------------------------------------------

void withInfo(void (*print)(const InverterReply&)) {
    if (readInverterInfo()) {
        print(lastReply());
    } else {
        fail("error retrieving event");
    }
}

void infoRecord(CommandArgs&) {
    withInfo(printInfo);
}
void setpointChecksum(CommandArgs&) {
    withInfo(printSetpointChecksum);
}
void bothVersions(CommandArgs&) {
    withInfo(
        [](const InverterReply& r) { printVersions(r, VersionForm::ApplicationAndBootloader); });
}
void applicationVersion(CommandArgs&) {
    withInfo([](const InverterReply& r) { printVersions(r, VersionForm::Application); });
}
void bootloaderVersion(CommandArgs&) {
    withInfo([](const InverterReply& r) { printVersions(r, VersionForm::Bootloader); });
}

void withClock(void (*print)(uint32_t)) {
    uint32_t seconds = 0;
    if (readInverterTime(seconds)) {
        print(seconds);
    } else {
        fail("unable to read time");
    }
}

void clockDate(CommandArgs&) {
    withClock(printInverterTime);
}
void clockRaw(CommandArgs&) {
    withClock(printInverterRawTime);
}
// The clock is taken as unsigned, so a clock past 2^31 s gives a large
// positive delta rather than a wrap-around.
void clockDelta(CommandArgs&) {
    withClock([](uint32_t seconds) {
        printClockDelta(static_cast<int64_t>(seconds) - static_cast<int64_t>(std::time(nullptr)));
    });
}

void setClock(CommandArgs& args) {
    int32_t seconds = 0;
    if (!args.getInt(seconds)) return;
    if (setInverterTime(seconds)) std::printf("+ set timestamp %d\n", seconds);
}

void withDayData(bool ok, void (*print)(const InverterReply&)) {
    if (ok) {
        print(lastReply());
    } else {
        fail("error retrieving day data");
    }
}

void dayRecord(CommandArgs& args) {
    withDayData(readDayRecord(intOr(args, 0)), printDataRecord);
}
void dayRecordLine(CommandArgs& args) {
    withDayData(readDayRecord(intOr(args, 0)), printDataRecordLine);
}
void dataLogRecord(CommandArgs& args) {
    withDayData(readDataLogRecord(intOr(args, 0)), printDataRecord);
}
void dataLogInfo(CommandArgs&) {
    withDayData(readDataLogInfo(), printDataLogInfo);
}
void dataLogTime(CommandArgs&) {
    withDayData(readDataLogInfo(), printDataLogTime);
}
void dataCounts(CommandArgs&) {
    withDayData(readDataCounts(), printCountList);
}

// Events i to j one request each; j 0 means i alone, i above j reads nothing.
// A range ends at the last event the inverter holds, as its event list counts
// them: the index goes out as 16 bits, so a wide range would otherwise ask for
// the same events again and again for hours.  The first event that gets no
// answer ends the reading; the inverter is not there to ask for the rest.
void singleEvents(CommandArgs& args) {
    const int32_t first = intOr(args, 0);
    int64_t last = intOr(args, 0);
    if (first == 0) {
        fail("no event count value or range given");
        return;
    }
    if (last == 0) last = first;
    if (first > last) return;
    if (last > first) {
        uint32_t count = 0;
        if (!readEventCount(count)) {
            fail("error retrieving event");
            std::fprintf(stderr,
                         "turbinectl: turbine %u did not say how many events it holds; events %d "
                         "to %lld are not read\n",
                         targetTurbine, first, static_cast<long long>(last));
            return;
        }
        const int64_t held = count;
        if (last > held) {
            std::fprintf(stderr,
                         "turbinectl: turbine %u holds %lld events; events %lld to %lld are not "
                         "read\n",
                         targetTurbine, static_cast<long long>(held),
                         static_cast<long long>(first > held ? first : held + 1),
                         static_cast<long long>(last));
            last = held;
        }
    }
    for (int64_t k = first; k <= last; ++k) {
        if (!readEvent(static_cast<int32_t>(k))) {
            fail("error retrieving event");
            if (k < last) {
                std::fprintf(stderr,
                             "turbinectl: event %lld of turbine %u got no answer; events %lld to "
                             "%lld are not read\n",
                             static_cast<long long>(k), targetTurbine,
                             static_cast<long long>(k + 1), static_cast<long long>(last));
            }
            return;
        }
        printEvent(lastReply());
    }
}

void eventRange(CommandArgs& args, bool lineForm) {
    const int32_t count = intOr(args, 0);
    const int32_t offset = intOr(args, -1);
    if (count < 0) {
        fail("no event count given");
        return;
    }
    if (count > 5) {
        fail("total number of events should not exceed 5");
        return;
    }
    if (readEvents(count, offset < 0 ? 0u : static_cast<uint32_t>(offset))) {
        printEventList(lastReply(), lineForm);
    } else {
        fail("error retrieving events");
    }
}
void eventRangeReadable(CommandArgs& args) {
    eventRange(args, false);
}
void eventRangeLine(CommandArgs& args) {
    eventRange(args, true);
}

// The reply's first word is the lock state the inverter now reports.
void turbineLock(CommandArgs& args) {
    const int32_t value = intOr(args, 0);
    if (!setTurbineLock(value)) {
        fail("error setting turbine lock\n");
        return;
    }
    ByteReader reader(lastReply().payload);
    std::printf("+ set turbine lock %d-> ", value);
    printField("%d", readField(reader, 2));
    std::printf("\n");
}

// Reply: w0 (index of the first value), one word not shown, then the values.
void icsValues(CommandArgs& args) {
    int32_t first = 0;
    if (!args.getInt(first)) return;
    const int32_t count = intOr(args, 1);
    if (!readIcs(first, static_cast<uint32_t>(count))) return;
    ByteReader reader(lastReply().payload);
    if (reader.remaining() < 2) {
        std::printf("- no data\n");
        return;
    }
    int index = reader.readWord16();
    std::printf("+ %d::\n", index);
    reader.skip(2);
    while (reader.remaining() >= 2) {
        const uint16_t w = reader.readWord16();
        std::printf("\t%2d: %5d ( 0x%04x)\n", index++, w, w);
    }
}

void powerValue(CommandArgs& args) {
    int32_t value = 0;
    if (!args.getInt(value)) return;
    if (setControlValue(1, value)) std::printf("+ power at %d\n", value);
}

void rpmValue(CommandArgs& args) {
    int32_t value = 0;
    if (!args.getInt(value)) return;
    if (setControlValue(2, value)) std::printf("+ rpm at %d\n", value);
}

void withRipple(void (*print)(const InverterReply&)) {
    if (readVinRipple()) {
        print(lastReply());
    } else {
        std::printf("error retrieving VIN ripple\n");
    }
}
void ripple(CommandArgs&) {
    withRipple(printRipple);
}
void rippleLine(CommandArgs&) {
    withRipple(printRippleLine);
}

// The number is required: without it there is no stall state to send.
void stall(CommandArgs& args) {
    int32_t value = 0;
    if (!args.getInt(value)) return;
    if (setStall(value)) {
        std::printf("+ set %sstall\n", value != 0 ? "no" : "");
    } else {
        fail("error setting stall\n");
    }
}

void help(CommandArgs&) {
    std::printf(
        "& inv <cmd>\n  event <i,j>, erange <n,off>, erng, \n  ics <n>, time, mtime, dt, \n  power "
        "<v>, pow, rpm <v>, tsr <v.vv>\n");
}

struct Word {
    uint32_t word;
    void (*run)(CommandArgs&);
};

// "tsr" has always sent the power set value; no word sends the third set value.
const Word kInvSubWords[] = {
    {commandWord("cfg"), infoRecord},
    {commandWord("crc"), setpointChecksum},
    {commandWord("ver"), bothVersions},
    {commandWord("aver"), applicationVersion},
    {commandWord("bver"), bootloaderVersion},
    {commandWord("time"), clockDate},
    {commandWord("mtime"), clockRaw},
    {commandWord("dt"), clockDelta},
    {commandWord("sdt"), setClock},
    {commandWord("dlog"), dayRecord},
    {commandWord("ddm"), dayRecordLine},
    {commandWord("dlrn"), dataLogRecord},
    {commandWord("dptr"), dataLogInfo},
    {commandWord("dts"), dataLogTime},
    {commandWord("dpc"), dataCounts},
    {commandWord("event"), singleEvents},
    {commandWord("erange"), eventRangeReadable},
    {commandWord("erng"), eventRangeReadable},
    {commandWord("em"), eventRangeLine},
    {commandWord("emac"), eventRangeLine},
    {commandWord("lock"), turbineLock},
    {commandWord("ics"), icsValues},
    {commandWord("power"), powerValue},
    {commandWord("pow"), powerValue},
    {commandWord("tsr"), powerValue},
    {commandWord("rpm"), rpmValue},
    {commandWord("ripple"), ripple},
    {commandWord("ripm"), rippleLine},
    {commandWord("stall"), stall},
    {commandWord("help"), help},
};

// A missing or unknown sub-word does nothing.
void inverterCommand(CommandArgs& args) {
    char sub[32];
    if (!args.getWord(sub, sizeof sub, false)) return;
    const uint32_t w = commandWord(sub);
    for (const Word& entry : kInvSubWords) {
        if (entry.word == w) {
            entry.run(args);
            return;
        }
    }
}

const Word kWords[] = {
    {commandWord("inv"), inverterCommand},  {commandWord("turb"), targetCommand},
    {commandWord("secu"), securityCommand}, {commandWord("key"), siteKeyCommand},
    {commandWord("ena"), enableCommand},    {commandWord("enab"), enableCommand},
};

const Word* findWord(const char* word) {
    const uint32_t w = commandWord(word);
    for (const Word& entry : kWords) {
        if (entry.word == w) return &entry;
    }
    return nullptr;
}

}  // namespace

bool InverterControlHandler::match(const char* word) {
    return findWord(word) != nullptr;
}

CommandOutcome InverterControlHandler::run(const char* word, CommandArgs& args) {
    const Word* entry = findWord(word);
    if (!entry) return CommandOutcome::NotUnderstood;
    entry->run(args);
    return CommandOutcome::Done;
}

std::vector<uint32_t> inverterSubWords() {
    std::vector<uint32_t> words;
    for (const Word& entry : kInvSubWords) words.push_back(entry.word);
    return words;
}
