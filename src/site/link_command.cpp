#include "site/link_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/interrupt.h"
#include "link/radio_records.h"
#include "site/link_check.h"
#include "site/site_nodes.h"
#include "site/turbine_modules.h"

namespace {

LinkCommand linkCommand;

// A line or record a module, written as soon as its probes are done.
void report(const LinkCheck& check, uint32_t node, RecordWriter* writer) {
    writeResult(writer, linkCheckRecord(check, node), linkCheckText(check));
    std::fflush(stdout);
}

}  // namespace

namespace {

// Read by the handler's own run.
constexpr WordEntry kLinkCommandWords[] = {
    {"link", nullptr, "[all]",
     "probes the radio target (all: every turbine node): answers, undelivered frames, radio "
     "retries, round trip, signal in dBm, and a verdict"},
};

constexpr TableListing kLinkCommandListings[] = {{"zb", 3, "", kLinkCommandWords}};

}  // namespace

bool LinkCommand::match(const char* word) {
    return findWord(kLinkCommandWords, word) != nullptr;
}

std::span<const TableListing> LinkCommand::listings() const {
    return kLinkCommandListings;
}

CommandOutcome LinkCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    char word[64] = "";
    const bool all = args.getWord(word, sizeof word, false);
    if (all && commandWord(word) != commandWord("all"))
        return commandNotUnderstood(std::string("link takes nothing or all, not '") + word + "'");
    Session& session = context.session;
    RecordWriter* writer = session.writer;
    if (!all) {
        if (!context.target.refusal.empty())
            return commandFailed("link: " + context.target.refusal);
        const LinkCheck check = checkModule(session, context.target);
        report(check, 0, writer);
        if (check.answered == 0)
            return commandFailed("link: radio " + radioAddressText(check.radio) + ": " +
                                 check.verdict());
        return CommandOutcome::Done;
    }

    std::vector<SiteNode> nodes;
    if (!siteNodes(session, context.target, nodes)) {
        // An adapter that is gone is the reason, said once by the program entry.
        if (session.link.adapterGone()) return CommandOutcome::Failed;
        return commandFailed(
            "link all: node discovery failed: the local radio module did not answer");
    }
    const std::vector<SiteTurbineModule> turbines = siteTurbineModules(nodes);
    if (turbines.empty())
        return commandFailed("link all: node discovery found no turbine (no node named TURBINE-k)");
    std::string unreached;
    for (const SiteTurbineModule& module : turbines) {
        if (interrupted() || session.link.adapterGone()) break;
        LinkCheck check = checkModule(session, context.target.behindModule(module.radio));
        check.name = module.name;
        report(check, module.number, writer);
        if (check.answered == 0) unreached += (unreached.empty() ? "" : ", ") + module.name;
    }
    if (!unreached.empty()) return commandFailed("link all: no answer through " + unreached);
    return CommandOutcome::Done;
}
