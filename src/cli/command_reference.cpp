#include "cli/command_reference.h"

#include <algorithm>
#include <cstring>

#include "cli/command_handler.h"
#include "cli/command_word.h"

namespace {

// A family's name, what it is for, and its note after the entries.  Its words
// are the handlers' own tables (CommandHandler::listings), gathered here in
// the order of their places.
struct FamilyHeading {
    const char* name;
    const char* summary;
    const char* note;  // or nullptr
};

constexpr FamilyHeading kFamilies[] = {
    {"stat", "turbine and inverter status",
     "The status goes to whichever turbine the radio target reaches; with a turbine named (-t, "
     "turb) an answer from another turbine fails. watch points it at each turbine it polls and "
     "back (docs/watch.md)."},
    {"plot", "watch CSV logs drawn as PNG or SVG images",
     "Needs gnuplot (Debian package gnuplot-nox) and no device (docs/plot.md). A production "
     "history file (history.sqlite, docs/history.md) draws as a log does."},
    {"history", "the production history in SQLite, exported as CSV or JSON",
     "Reads $STATE_DIRECTORY/history.sqlite, else $XDG_STATE_HOME/turbinectl/history.sqlite "
     "(~/.local/state/...), or --history FILE; needs no device (docs/history.md)."},
    {"monitor", "the site monitor, a service: the history, MQTT and systemd's notices",
     "Runs until SIGTERM or Ctrl-C, which end it with exit status 0; nothing on standard "
     "output (docs/monitor-service.md)."},
    {"replay", "recordings of the radio traffic (--record)",
     "Needs no device; -D sim:replay=FILE plays a recording back as the site "
     "(docs/recording.md)."},
    {"inv", "inverter records and control",
     "Requests go to the target turbine (turb, -t, set turbine)."},
    {"sp", "setpoint tables and configuration files",
     "T is a table: O I T G C F P S X, or own inst tech grid cali fact apow asca ashi amax."},
    {"boot", "firmware update through the bootloader",
     "boot and buffer keep one sub-command word between them."},
    {"buffer", "the bootloader's flash page buffer",
     "Offsets count 16-bit words; boot and buffer keep one sub-command word."},
    {"anem", "anemometer counts, values and messages",
     "Needs the anemometer as radio target (-z, ztar) and interface a (-ia, intf a)."},
    {"zb", "radio modules, radio target", nullptr},
    {"set", "settings, pauses, scripts, link", nullptr},
};

}  // namespace

std::vector<CommandFamily> commandFamilies() {
    struct Placed {
        int place;
        const TableListing* listing;
    };
    std::vector<CommandFamily> families;
    for (const FamilyHeading& heading : kFamilies) {
        std::vector<Placed> placed;
        for (CommandHandler* h = CommandHandler::registryHead(); h; h = h->next) {
            for (const TableListing& listing : h->listings()) {
                if (std::strcmp(listing.family, heading.name) == 0) {
                    placed.push_back({listing.place, &listing});
                }
            }
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.place < b.place; });
        CommandFamily family{heading.name, heading.summary, {}, heading.note};
        for (const Placed& p : placed) {
            const bool subWords = p.listing->command[0] != 0;
            for (const WordEntry& entry : p.listing->words) {
                if (!entry.meaning) continue;
                family.entries.push_back({subWords ? p.listing->command : entry.spelled,
                                          subWords ? entry.spelled : "", entry.arguments,
                                          entry.meaning});
            }
        }
        if (!family.entries.empty()) families.push_back(std::move(family));
    }
    return families;
}

std::optional<CommandFamily> findCommandFamily(const char* word) {
    const uint32_t packed = commandWord(word);
    if (packed == 0) return std::nullopt;
    std::vector<CommandFamily> families = commandFamilies();
    for (CommandFamily& family : families) {
        if (commandWord(family.name) == packed) return std::move(family);
    }
    for (CommandFamily& family : families) {
        for (const ReferenceEntry& entry : family.entries) {
            if (commandWord(entry.command) == packed) return std::move(family);
        }
    }
    return std::nullopt;
}

std::string ownHelpLine(const CommandFamily& family) {
    for (const ReferenceEntry& entry : family.entries) {
        if (std::strcmp(entry.subWord, "help") == 0) return std::string(entry.command) + " help";
    }
    return "";
}
