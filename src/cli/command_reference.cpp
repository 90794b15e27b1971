#include "cli/command_reference.h"

#include <cstring>

#include "cli/command_word.h"

namespace {

// Each handler's own tables decide what it takes; these lines describe them.
// The program tests hold every family here against its handler's tables, so a
// word added there and not here (or listed here and taken nowhere) fails them.

constexpr ReferenceEntry kStatus[] = {
    {"stat", "", "", "status summary line (also for a letter not listed here)"},
    {"stat", "a", "", "every field of the status record: offset, name, value, hex"},
    {"stat", "e", "", "events and state"},
    {"stat", "g", "", "grid voltages and frequencies, grid bits"},
    {"stat", "m", "", "the +OK, line: address and record in hex"},
    {"stat", "t", "", "short line with the record length"},
    {"stat", "v", "", "every 16-bit value of the record"},
    {"stat", "x", "", "hex dump of the record"},
    {"msta", "", "", "the +OK, line, as stat m"},
    {"dsta", "", "[level [names]]", "the DECI: line; level 1 (all) to 4; names not 0 adds name="},
    {"watch", "", "[-n SECONDS] [--count N] [--csv FILE] [TURBINES | all] [--anemometer]",
     "status every SECONDS (10), N rounds (until Ctrl-C): a row per turbine; TURBINES are k "
     "of the nodes TURBINE-k, all every one node discovery finds or the module cache knows; "
     "--anemometer adds a row of "
     "the anemometer's counts (node ANEMOMETER) to each round; exit 2 if a poll failed; "
     "--mqtt HOST[:PORT] [--topic PREFIX] [--user NAME --password-file FILE] [--client-id ID] "
     "also publishes each row to an MQTT broker (docs/fleet.md); --ha-discovery or "
     "--ha-discovery=PREFIX adds Home Assistant discovery (prefix homeassistant) and an "
     "availability topic per turbine"},
};

constexpr ReferenceEntry kPlot[] = {
    {"plot", "", "<LOG.csv> [--fields F,G] -o <FILE.png|FILE.svg> [--size WxH]",
     "draws a watch CSV log over time with gnuplot: a panel per field (power_w,rpm), a line "
     "per turbine, 1000x600"},
};

constexpr ReferenceEntry kInverter[] = {
    {"inv", "cfg", "", "information record: versions, device key, setpoint table CRCs"},
    {"inv", "crc", "", "setpoint checksum (XOR of the first six table CRCs)"},
    {"inv", "ver", "", "application and bootloader versions"},
    {"inv", "aver", "", "application version"},
    {"inv", "bver", "", "bootloader version"},
    {"inv", "time", "", "inverter clock as a UTC date"},
    {"inv", "mtime", "", "inverter clock in seconds"},
    {"inv", "dt", "", "inverter clock minus this computer's clock"},
    {"inv", "sdt", "<seconds>", "sets the inverter clock"},
    {"inv", "dlog", "[n]", "day record n (0), verbose form"},
    {"inv", "ddm", "[n]", "day record n (0), line form"},
    {"inv", "dlrn", "[n]", "data-log record n (0), verbose form"},
    {"inv", "dptr", "", "data-log descriptor"},
    {"inv", "dts", "", "time of the data-log descriptor"},
    {"inv", "dpc", "", "data count list"},
    {"inv", "event", "<i> [j]", "events i to j (i alone without j), one line each"},
    {"inv", "erange", "[count] [offset]", "event list of up to 5 events, readable"},
    {"inv", "erng", "[count] [offset]", "the same as inv erange"},
    {"inv", "em", "[count] [offset]", "event list of up to 5 events, line form"},
    {"inv", "emac", "[count] [offset]", "the same as inv em"},
    {"inv", "lock", "[v]", "sets the turbine lock to v (0) and shows the state"},
    {"inv", "ics", "<a> [b]", "b ICS values (1) from index a"},
    {"inv", "power", "<v>", "power set value"},
    {"inv", "pow", "<v>", "the same as inv power"},
    {"inv", "tsr", "<v>", "the same as inv power (sends the power set value)"},
    {"inv", "rpm", "<v>", "rpm set value"},
    {"inv", "ripple", "", "input voltage ripple record"},
    {"inv", "ripm", "", "input voltage ripple record, line form"},
    {"inv", "stall", "<v>", "v 0 sets stall, any other v nostall"},
    {"inv", "help", "", "the short help of inv"},
    {"turb", "", "<n>", "target turbine n, 0 to 16777215"},
    {"secu", "", "[n]", "asks for security level n; none or 0 forgets the security state"},
    {"key", "", "reset", "resets the site key (any word beginning with r)"},
    {"ena", "", "[+|1]", "+ or 1 enables the turbine; anything else, or nothing, disables it"},
    {"enable", "", "[+|1]", "the same as ena"},
};

constexpr ReferenceEntry kSetpoints[] = {
    {"sp", "", "", "the last sub-command again, on the last table"},
    {"sp", "show", "<T>|all|bas",
     "shows table T; all: every table; bas: tables 0 to 5 as file lines"},
    {"sp", "print", "<T>|all", "table T as a configuration-file line; all: every table"},
    {"sp", "setv", "<T> <i> <v>", "writes element i of table T"},
    {"sp", "default", "", "the inverter restores its default setpoints"},
    {"sp", "def", "", "the same as sp default"},
    {"sp", "crc", "", "the inverter computes its setpoint CRCs"},
    {"sp", "write", "", "the inverter records its setpoints permanently"},
    {"sp", "wri", "", "the same as sp write"},
    {"sp", "serial", "<n>", "sets the inverter's serial number (turbine id)"},
    {"sp", "calc", "", "check value of tables 0 to 5 (XOR of their first elements)"},
    {"sp", "read", "<file>", "loads a configuration file and reads the tables back"},
    {"sp", "rede", "<file>", "the same as sp read"},
    {"sp", "config", "<file> [id]", "configures a new turbine from one file, turbine id (10)"},
    {"sp", "diff", "<file>",
     "what the file would change: one line an element (G[3]: 2640 -> 2700)"},
    {"sp", "apply", "<file>", "writes only the elements that differ, then reads them back"},
    {"sp", "help", "", "the short help of sp"},
};

constexpr ReferenceEntry kBoot[] = {
    {"boot", "", "", "the last sub-command word of boot or buffer again"},
    {"boot", "enter", "", "the target inverter enters its bootloader"},
    {"boot", "entr", "", "the same as boot enter"},
    {"boot", "exit", "", "the bootloader starts the application"},
    {"boot", "reset", "[n]", "resets the inverter; n not 0: sends once and does not wait"},
    {"boot", "rset", "[n]", "the same as boot reset"},
    {"boot", "halt", "", "halts the inverter"},
    {"boot", "stat", "", "bootloader status"},
    {"boot", "check", "", "status of the addressed inverter (the entry request)"},
    {"boot", "chek", "", "the same as boot check"},
    {"boot", "clear", "", "clears the application"},
    {"boot", "clr", "", "the same as boot clear"},
    {"boot", "crc", "<pages>", "CRC over that many flash pages from page 0"},
    {"boot", "crce", "<pages> <first>", "CRC over that many flash pages from page first"},
    {"boot", "init", "", "bootloader init"},
    {"boot", "coff", "<file> [chunk]", "programs a COFF file, chunk bytes (128) per buffer write"},
    {"boot", "update", "<file> [--dry-run] [--force] [--version N] [--chunk BYTES] [--drain MS]",
     "the whole update in one step: link check, bootloader, only the pages that differ, "
     "verified, recorded, application confirmed; the same command resumes"},
    {"boot", "prog", "<pages> <crc> <version>", "records pages, CRC, version and the time"},
    {"boot", "preset", "<pages> <crc> <version>", "writes the identification record"},
    {"boot", "pre", "<pages> <crc> <version>", "the same as boot preset"},
    {"boot", "help", "", "the short help of boot"},
};

constexpr ReferenceEntry kBuffer[] = {
    {"buffer", "", "", "the last sub-command word of boot or buffer again"},
    {"bufr", "", "", "the same as buffer"},
    {"bffr", "", "", "the same as buffer"},
    {"buffer", "load", "<page>", "copies the flash page into the buffer"},
    {"buffer", "store", "<page> <crc>", "stores the buffer into the page; crc is the buffer's"},
    {"buffer", "read", "<length> <offset>", "reads length bytes from the word offset, in hex"},
    {"buffer", "value", "<length> <offset>", "as buffer read, shown as 16-bit words"},
    {"buffer", "val", "<length> <offset>", "the same as buffer value"},
    {"buffer", "write", "<offset> <byte>...", "writes an even number of bytes at the word offset"},
    {"buffer", "wri", "<offset> <byte>...", "the same as buffer write"},
    {"buffer", "fill", "<pattern> <length> <offset>", "fills length words from the offset"},
    {"buffer", "fil", "<pattern> <length> <offset>", "the same as buffer fill"},
    {"buffer", "crc", "", "CRC of the whole buffer"},
    {"buffer", "test", "<pattern> <length> <page>", "buffer self-test; overwrites the page"},
    {"buffer", "help", "", "the short help of buffer"},
};

constexpr ReferenceEntry kAnemometer[] = {
    {"anem", "count", "[m]", "the counts record; m: machine form"},
    {"anem", "cnt", "[m]", "the same as anem count"},
    {"anem", "v", "[m]", "the values record; m: machine form"},
    {"anem", "val", "[m]", "the same as anem v"},
    {"anem", "vals", "[m]", "the same as anem v"},
    {"anem", "", "<text>", "any other word goes to the anemometer; prints its answer line"},
    {"aero", "", "", "the same as anem"},
    {"anmo", "", "", "the same as anem"},
};

constexpr ReferenceEntry kRadio[] = {
    {"zb", "at", "<cmd> [param]", "AT command to the local radio module"},
    {"zb", "atq", "<cmd>", "AT query to the local radio module"},
    {"zb", "rat", "<cmd> [param]", "AT command to the radio target's module"},
    {"zb", "ls", "", "node discovery: lists the radio modules that answer"},
    {"zb", "msg", "<text>", "text message to the target turbine; prints its answer line"},
    {"zb", "info", "", "taken, does nothing"},
    {"zb", "join", "", "taken, does nothing"},
    {"zb", "help", "", "the short help of zb"},
    {"zbat", "", "<cmd> [param]", "the same as zb at"},
    {"zat", "", "<cmd> [param]", "the same as zb rat"},
    {"zls", "", "", "the same as zb ls"},
    {"ztar", "", "<address>|<name>",
     "sets the radio target, by address or by node name (TURBINE-2)"},
    {"zinfo", "", "", "taken, does nothing"},
    {"intf", "", "<letter>", "inverter packet interface: s framed packets, a text lines"},
    {"link", "", "[all]",
     "probes the radio target (all: every turbine node): answers, undelivered frames, radio "
     "retries, round trip, signal in dBm, and a verdict"},
};

constexpr ReferenceEntry kSettings[] = {
    {"set", "retry", "<n>", "attempts per transaction"},
    {"set", "timeout", "<ms>", "answer time-out, at least 1 ms"},
    {"set", "tmo", "<ms>", "the same as set timeout"},
    {"set", "turbine", "<n>", "target turbine n, 0 to 16777215"},
    {"set", "drain", "<ms>", "the drain before every frame, 0 (what has arrived) to 1000 ms"},
    {"set", "verbose", "[level|all|off]", "verbosity and trace bits"},
    {"set", "conn", "<port> [baud]", "connects to USB serial adapter port (19200 baud)"},
    {"set", "port", "<port> [baud]", "the same as set conn"},
    {"set", "help", "", "the short help of set"},
    {"sleep", "", "[seconds]", "pauses (1 s)"},
    {"wait", "", "[seconds]", "the same as sleep"},
    {"file", "", "<path>", "runs the script before the next line of this source"},
    {"each", "", "<command line>",
     "runs the line for every turbine module (TURBINE-k, found by node discovery or known from "
     "the module cache) with inverter 0 behind it as the target, each under its node's line, "
     "then a table of outcomes; fails when any turbine failed"},
    {"read", "", "", "waits up to the time-out for an answer (trace bit 0x01 shows it)"},
    {"clr", "", "", "flushes the link: forgets what arrived and every partial frame"},
};

constexpr CommandFamily kFamilies[] = {
    {"stat", "turbine and inverter status", kStatus,
     "The status goes to whichever turbine the radio target reaches; with a turbine named (-t, "
     "turb) an answer from another turbine fails. watch points it at each turbine it polls and "
     "back (docs/watch.md)."},
    {"plot", "watch CSV logs drawn as PNG or SVG images", kPlot,
     "Needs gnuplot (Debian package gnuplot-nox) and no device (docs/plot.md)."},
    {"inv", "inverter records and control", kInverter,
     "Requests go to the target turbine (turb, -t, set turbine)."},
    {"sp", "setpoint tables and configuration files", kSetpoints,
     "T is a table: O I T G C F P S X, or own inst tech grid cali fact apow asca ashi amax."},
    {"boot", "firmware update through the bootloader", kBoot,
     "boot and buffer keep one sub-command word between them."},
    {"buffer", "the bootloader's flash page buffer", kBuffer,
     "Offsets count 16-bit words; boot and buffer keep one sub-command word."},
    {"anem", "anemometer counts, values and messages", kAnemometer,
     "Needs the anemometer as radio target (-z, ztar) and interface a (-ia, intf a)."},
    {"zb", "radio modules, radio target", kRadio, nullptr},
    {"set", "settings, pauses, scripts, link", kSettings, nullptr},
};

}  // namespace

std::span<const CommandFamily> commandFamilies() {
    return kFamilies;
}

const CommandFamily* findCommandFamily(const char* word) {
    const uint32_t packed = commandWord(word);
    if (packed == 0) return nullptr;
    for (const CommandFamily& family : kFamilies) {
        if (commandWord(family.name) == packed) return &family;
    }
    for (const CommandFamily& family : kFamilies) {
        for (const ReferenceEntry& entry : family.entries) {
            if (commandWord(entry.command) == packed) return &family;
        }
    }
    return nullptr;
}

std::string ownHelpLine(const CommandFamily& family) {
    for (const ReferenceEntry& entry : family.entries) {
        if (std::strcmp(entry.subWord, "help") == 0) return std::string(entry.command) + " help";
    }
    return "";
}
