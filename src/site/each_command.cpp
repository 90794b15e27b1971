#include "site/each_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_interpreter.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/interrupt.h"
#include "core/text_format.h"
#include "link/radio_records.h"
#include "site/site_nodes.h"
#include "site/turbine_modules.h"

namespace {

EachCommand eachCommand;

struct TurbineRun {
    std::string name;
    uint32_t number = 0;
    RadioAddress radio;
    CommandOutcome outcome = CommandOutcome::Done;
    bool ran = false;
};

const char* outcomeText(const TurbineRun& run) {
    if (!run.ran) return "not run";
    switch (run.outcome) {
        case CommandOutcome::Done:
            return "done";
        case CommandOutcome::Failed:
            return "failed";
        case CommandOutcome::NotUnderstood:
            return "not understood";
    }
    return "failed";
}

}  // namespace

namespace {

// Read by the handler's own run.
constexpr WordEntry kEachCommandWords[] = {
    {"each", nullptr, "<command line>",
     "runs the line for every turbine module (TURBINE-k, found by node discovery or known from "
     "the module cache) with inverter 0 behind it as the target, each under its node's line, "
     "then a table of outcomes; fails when any turbine failed"},
};

constexpr TableListing kEachCommandListings[] = {{"set", 3, "", kEachCommandWords}};

}  // namespace

bool EachCommand::match(const char* word) {
    return findWord(kEachCommandWords, word) != nullptr;
}

std::span<const TableListing> EachCommand::listings() const {
    return kEachCommandListings;
}

CommandOutcome EachCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    char word[256];
    if (!args.getWord(word, sizeof word, false) || word[0] == 0)
        return commandNotUnderstood("each needs a command line (each stat)");
    const std::string command = word;
    std::string rest;
    while (args.getWord(word, sizeof word, false))
        rest += std::string(rest.empty() ? "" : " ") + word;

    Session& session = context.session;
    CommandInterpreter registry;
    CommandHandler* handler =
        (session.interpreter ? *session.interpreter : registry).findHandler(command.c_str());
    if (!handler)
        return commandNotUnderstood("each: unknown command '" + command + "' (try 'help')");
    if (handler == this) return commandNotUnderstood("each does not run each");

    std::vector<SiteNode> nodes;
    if (!siteNodes(session, context.target, nodes)) {
        // An adapter that is gone is the reason, said once by the program entry.
        if (session.link.adapterGone()) return CommandOutcome::Failed;
        return commandFailed("each: node discovery failed: the local radio module did not answer");
    }
    std::vector<TurbineRun> runs;
    // A module the cache knows and this discovery missed is run too, and fails
    // there, rather than being left out of the table.
    for (const SiteTurbineModule& module : siteTurbineModules(nodes))
        runs.push_back(TurbineRun{module.name, module.number, module.radio});
    if (runs.empty())
        return commandFailed("each: node discovery found no turbine (no node named TURBINE-k)");

    RecordWriter* writer = session.writer;
    for (TurbineRun& turbine : runs) {
        if (interrupted() || session.link.adapterGone()) break;
        // The block's heading is out before the command's own lines and reasons.
        writeText(writer, formatText("== %s (radio %s)\n", turbine.name.c_str(),
                                     radioAddressText(turbine.radio).c_str()));
        std::fflush(stdout);
        // The command line asks whichever inverter sits behind this module,
        // never the run's target turbine behind every module.
        CommandContext module{session, context.target.behindModule(turbine.radio)};
        LineArgs line;
        line.set(rest.c_str());
        turbine.outcome = handler->run(command.c_str(), line, module);
        turbine.ran = true;
        std::fflush(stdout);
    }

    CommandOutcome worst = CommandOutcome::Done;
    writeText(writer, formatText("== each %s: %zu turbines\n", command.c_str(), runs.size()));
    for (const TurbineRun& turbine : runs) {
        // The command line asked inverter 0 behind the module; the records it
        // wrote above name the inverter that answered.
        writeResult(writer,
                    {"each",
                     0,
                     {{"node", int64_t{turbine.number}},
                      {"node_name", turbine.name},
                      {"command_line", command + (rest.empty() ? "" : " " + rest)},
                      {"outcome", std::string(outcomeText(turbine))}}},
                    formatText("%-12s %s\n", turbine.name.c_str(), outcomeText(turbine)));
        if (!turbine.ran || turbine.outcome != CommandOutcome::Done) worst = CommandOutcome::Failed;
    }
    std::fflush(stdout);
    return worst;
}
